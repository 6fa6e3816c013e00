import "@fontsource/ibm-plex-sans/300.css";
import "@fontsource/ibm-plex-sans/400.css";
import "@fontsource/ibm-plex-sans/600.css";
import "./index.css";
import { lazy, Suspense } from "react";
import ReactDOM from "react-dom/client";
import { StartupGate } from "./components/startup/startup-gate";

const Workspace = lazy(() => import("./workspace"));

// The shell opens the page as "/index.html"; the application lives at "/".
if (window.location.pathname === "/index.html") {
  window.history.replaceState(null, "", "/" + window.location.search + window.location.hash);
}

ReactDOM.createRoot(document.getElementById("root")!).render(
  <Suspense>
    <StartupGate>
      <Workspace />
    </StartupGate>
  </Suspense>,
);
