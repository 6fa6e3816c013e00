import "@fontsource/ibm-plex-sans/300.css";
import "@fontsource/ibm-plex-sans/400.css";
import "@fontsource/ibm-plex-sans/600.css";
import "./index.css";
import { Suspense } from "react";
import ReactDOM from "react-dom/client";
import { BrowserRouter, Route, Routes } from "react-router";
import { MainLayout } from "./components/layout/main-layout";
import { StartupGate } from "./components/startup/startup-gate";
import { ProjectProvider } from "./context/project-context";

// The shell opens the page as "/index.html"; the application lives at "/".
if (window.location.pathname === "/index.html") {
  window.history.replaceState(null, "", "/" + window.location.search + window.location.hash);
}

ReactDOM.createRoot(document.getElementById("root")!).render(
  <Suspense>
    <StartupGate>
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
    </StartupGate>
  </Suspense>,
);
