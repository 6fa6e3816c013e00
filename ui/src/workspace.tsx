import { BrowserRouter, Route, Routes } from "react-router";
import { MainLayout } from "./components/layout/main-layout";
import { ProjectProvider } from "./context/project-context";

// Everything behind the start-up gate: loaded as its own chunk once the gate opens, so the
// first screen needs only React and the gate.
export default function Workspace() {
  return (
    <BrowserRouter>
      <Routes>
        <Route
          path="/"
          element={
            <ProjectProvider>
              <MainLayout />
            </ProjectProvider>
          }
        />
      </Routes>
    </BrowserRouter>
  );
}
