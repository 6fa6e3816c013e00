import { AppSidebar } from "../sidebar/app-sidebar";
import { WorkflowCanvas } from "../../canvas/WorkflowCanvas";
import { ProjectHeader } from "../project/project-header";
import { Separator } from "../ui/separator";
import { SidebarInset, SidebarProvider, SidebarTrigger } from "../ui/sidebar";

export function MainLayout() {
  return (
    <SidebarProvider>
      <AppSidebar />
      <SidebarInset>
        <header className="flex h-14 shrink-0 items-center gap-3 border-b px-4">
          <SidebarTrigger />
          <Separator orientation="vertical" className="!h-5" />
          <ProjectHeader />
        </header>
        <div className="relative flex-1 overflow-hidden">
          <WorkflowCanvas />
        </div>
      </SidebarInset>
    </SidebarProvider>
  );
}
