// The page's local storage; an unreadable or unwritable storage counts as empty.
export const ACTIVE_PROJECT_KEY = "activeProjectId";
export const ACTIVE_WORKSPACE_KEY = "activeWorkspaceId";

export interface KeyValueStore {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

export const localStore: KeyValueStore = {
  get(key) {
    try {
      return window.localStorage.getItem(key);
    } catch {
      return null;
    }
  },
  set(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch {
      // the setting stays as it was
    }
  },
};
