// The canvas area's content; the editor itself draws here.
export function WorkflowCanvas() {
  return <div className="canvas-grid h-full w-full" data-testid="workflow-canvas" />;
}
