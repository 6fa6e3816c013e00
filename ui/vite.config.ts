import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// WebKit holds the first paint of a page with little text until its load event, and a module
// script delays that event until it has been fetched and run. The entry therefore starts after
// the static start-up screen in index.html has been painted; the timer covers a hidden window,
// where animation frames do not come.
function startAfterFirstPaint(): Plugin {
  return {
    name: "start-after-first-paint",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        const entry = /<script type="module" crossorigin src="([^"]+)"><\/script>\n?/;
        const found = entry.exec(html);
        if (!found) throw new Error("start-after-first-paint: no entry script in index.html");
        const loader =
          "<script>addEventListener(\"load\",()=>{let start=()=>{start=()=>{};" +
          "const s=document.createElement(\"script\");s.type=\"module\";s.crossOrigin=\"\";" +
          `s.src=${JSON.stringify(found[1])};document.head.append(s)};` +
          "requestAnimationFrame(()=>setTimeout(()=>start()));setTimeout(()=>start(),100)})</script>\n";
        return html.replace(entry, loader);
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), startAfterFirstPaint()],
  base: "/",
  build: { outDir: "dist", emptyOutDir: true, assetsDir: "assets" },
  test: { environment: "node", include: ["src/**/*.test.ts", "src/**/*.test.tsx"] },
});
