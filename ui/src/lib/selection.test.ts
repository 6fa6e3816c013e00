import { describe, expect, it } from "vitest";
import { chooseAfterRefresh, selectProject, selectWorkspace, type Selection } from "./selection";
import type { KeyValueStore } from "./storage";
import type { Project, Workspace } from "./types";

function memoryStore(initial: Record<string, string> = {}): KeyValueStore & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, get: (k) => (k in data ? data[k] : null), set: (k, v) => void (data[k] = v) };
}

const ws = (id: string): Workspace => ({
  id,
  name: id,
  description: null,
  color: "bg-[#4589ff]",
  created_at: "",
  updated_at: "",
});
const proj = (id: string, workspace_id: string | null = null): Project => ({
  id,
  name: id,
  description: null,
  color: "bg-[#4589ff]",
  status: "active",
  created_at: "",
  updated_at: "",
  template_id: null,
  workspace_id,
});

const none: Selection = { activeProject: null, activeWorkspace: null };

describe("refresh choice", () => {
  const workspaces = [ws("w1"), ws("w2")];
  const projects = [proj("newest", "w1"), proj("p2"), proj("p3", "w2")];

  it("takes the newest project when the stored id names a deleted project, and keeps the stored id", () => {
    const store = memoryStore({ activeProjectId: "gone" });
    const choice = chooseAfterRefresh(workspaces, projects, null, store);
    expect(choice.activeProject?.id).toBe("newest");
    expect(choice.activeWorkspace?.id).toBe("w1");
    expect(store.data.activeProjectId).toBe("gone");
    expect(store.data.activeWorkspaceId).toBe("w1");
  });

  it("prefers the project that was active over the stored one", () => {
    const store = memoryStore({ activeProjectId: "p3" });
    const choice = chooseAfterRefresh(workspaces, projects, "p2", store);
    expect(choice).toEqual({ activeProject: projects[1], activeWorkspace: null });
    expect(store.data.activeWorkspaceId).toBeUndefined();
  });

  it("with no projects falls back to the stored workspace when it still exists", () => {
    expect(chooseAfterRefresh(workspaces, [], null, memoryStore({ activeWorkspaceId: "w2" }))).toEqual({
      activeProject: null,
      activeWorkspace: workspaces[1],
    });
    expect(chooseAfterRefresh(workspaces, [], null, memoryStore({ activeWorkspaceId: "gone" }))).toEqual(none);
  });

  it("stores the empty text when the chosen project's workspace is missing", () => {
    const store = memoryStore();
    const choice = chooseAfterRefresh([], [proj("orphan", "w9")], null, store);
    expect(choice.activeWorkspace).toBeNull();
    expect(store.data.activeWorkspaceId).toBe("");
  });
});

describe("selecting", () => {
  const workspaces = [ws("w1"), ws("empty")];
  const projects = [proj("a", "w1"), proj("s1"), proj("b", "w1"), proj("s2")];

  it.each([
    ["a workspace project", projects[0], "w1", "a", "w1"],
    ["a standalone project", projects[1], null, "s1", ""],
    ["a project of a missing workspace", proj("x", "w9"), null, "x", ""],
  ])("selects %s with its workspace", (_, project, wsId, storedProject, storedWs) => {
    const store = memoryStore();
    const s = selectProject(project, workspaces, { activeProject: null, activeWorkspace: workspaces[1] }, store);
    expect(s.activeWorkspace?.id ?? null).toBe(wsId);
    expect(store.data).toEqual({ activeProjectId: storedProject, activeWorkspaceId: storedWs });
  });

  it("selecting no project keeps the workspace", () => {
    const store = memoryStore({ activeWorkspaceId: "w1" });
    const s = selectProject(null, workspaces, { activeProject: projects[0], activeWorkspace: workspaces[0] }, store);
    expect(s).toEqual({ activeProject: null, activeWorkspace: workspaces[0] });
    expect(store.data).toEqual({ activeProjectId: "", activeWorkspaceId: "w1" });
  });

  it("a workspace selects its most recently changed project; an empty one selects none", () => {
    const store = memoryStore();
    expect(selectWorkspace(workspaces[0], workspaces, projects, none, store).activeProject?.id).toBe("a");
    expect(store.data).toEqual({ activeProjectId: "a", activeWorkspaceId: "w1" });
    expect(selectWorkspace(workspaces[1], workspaces, projects, none, store)).toEqual({
      activeProject: null,
      activeWorkspace: workspaces[1],
    });
    expect(store.data).toEqual({ activeProjectId: "", activeWorkspaceId: "empty" });
  });

  it("the standalone entry selects the newest standalone project, or nothing", () => {
    const store = memoryStore();
    const current = { activeProject: projects[0], activeWorkspace: workspaces[0] };
    expect(selectWorkspace(null, workspaces, projects, current, store)).toEqual({
      activeProject: projects[1],
      activeWorkspace: null,
    });
    expect(selectWorkspace(null, workspaces, [projects[0]], current, store)).toEqual(none);
    expect(store.data).toEqual({ activeProjectId: "", activeWorkspaceId: "" });
  });
});
