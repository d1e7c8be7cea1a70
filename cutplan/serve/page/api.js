// The page's calls to its server, every view's way to the JSON API: the token that opens the API
// arrives once in the address's fragment and is kept in this origin's storage; a refusal shows
// the banner that says how to open the page again.

const TOKEN_KEY = "cutplan-token";

let token = "";

class ApiError extends Error {
  constructor(status, message, body) {
    super(message);
    this.status = status;
    this.body = body || {};
  }
}

// The address printed at start ends in #token=...; the fragment never reaches a server, and
// once kept it leaves the address bar, so that it shows in no screenshot or bookmark. Whether a
// new token came.
export function takeToken() {
  const m = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (m) {
    localStorage.setItem(TOKEN_KEY, m[1]);
    history.replaceState(null, "", location.pathname + location.search);
  }
  const kept = localStorage.getItem(TOKEN_KEY) || "";
  const fresh = kept !== token;
  token = kept;
  if (fresh && token) document.getElementById("no-token").hidden = true;
  return fresh;
}

export function hasToken() {
  return token !== "";
}

export function showNoToken(stale) {
  document.getElementById("no-token-why").textContent = stale
    ? "Its key is not the one the server now expects (the server was started again, or the page comes from another one)."
    : "It was opened without its key.";
  document.getElementById("no-token").hidden = false;
}

export function showTrouble(text) {
  const t = document.getElementById("trouble");
  t.textContent = text;
  t.hidden = !text;
}

// One call: the answer's JSON (or its blob or text, as asked); an ApiError with the server's
// message otherwise. 403 and an unreachable server are shown in the banners, once for all views.
export async function api(method, path, body, as) {
  if (!token) {
    showNoToken(false);
    throw new ApiError(403, "no token");
  }
  const init = { method, headers: { Authorization: "Bearer " + token }, cache: "no-store" };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  let res;
  try {
    res = await fetch(path, init);
  } catch (e) {
    showTrouble("The server does not answer. Is cutplan serve still running?");
    throw new ApiError(0, "no answer");
  }
  showTrouble("");
  if (res.status === 403) {
    showNoToken(true);
    throw new ApiError(403, "refused");
  }
  if (!res.ok) {
    let j = {};
    try { j = await res.json(); } catch (e) { /* not JSON: the status says it */ }
    throw new ApiError(res.status, j.error || "the server answered " + res.status, j);
  }
  if (as === "blob") return res.blob();
  if (as === "text") return res.text();
  return res.json();
}

// Whether an error is one the banners have not shown already.
export function shownHere(e) {
  return e.status !== 403 && e.status !== 0;
}

const runPath = (id) => "/api/runs/" + encodeURIComponent(id);

export const runs = {
  list: () => api("GET", "/api/runs"),
  get: (id) => api("GET", runPath(id)),
  order: (id) => api("GET", runPath(id) + "/order"),
  add: (order) => api("POST", "/api/runs", order),
  check: (order) => api("POST", "/api/check", order),
  stop: (id) => api("POST", runPath(id) + "/stop", {}),
  cancel: (id, program) => api("POST", runPath(id) + "/cancel", { program }),
  rename: (id, title) => api("POST", runPath(id) + "/rename", { title }),
  remove: (id) => api("DELETE", runPath(id)),
  file: (id, kind, as) => api("GET", runPath(id) + "/files/" + kind, undefined, as),
};

export const tables = {
  split: (table, text, decimalMark) => api("POST", "/api/tables", { table, text, decimal_mark: decimalMark }),
};
