// The run list: every run of the data folder, newest first, with its state (a run whose plan
// leaves pieces uncut marked incomplete), its programs and its pieces, and the queue's figures.
// On a narrow screen the list folds into a menu that the header's "Runs" button opens.
import { runs as runApi } from "./api.js";
import { el, redraw, byId } from "./dom.js";
import * as w from "./words.js";

let list = [];
let info = { programs: [], default_programs: [], jobs: 1 };
let current = null;
let onOpen = () => {};

export const runList = () => list;
export const serverInfo = () => info;

export async function refreshRuns() {
  const r = await runApi.list();
  list = r.runs;
  info = r;
  byId("no-runs").hidden = list.length > 0;
  byId("runs-menu").textContent = "Runs (" + list.length + ")";
  drawList();
  const q = r.queue || {};
  byId("queue-note").textContent =
    (q.running || 0) + " of " + r.jobs + " running" + (q.waiting ? ", " + q.waiting + " waiting" : "");
  return r;
}

export function markCurrent(id) {
  current = id;
  drawList();
}

function drawList() {
  const shown = list.map((run) => [run.id, run.title, run.status, run.plan, run.pieces, run.programs.map((p) => p.program)]);
  redraw(byId("runs-list"), JSON.stringify([current, shown]), (ul) => {
    for (const run of list.slice().reverse()) {
      const line = [w.when(run.created), run.programs.map((p) => p.program).join(", ")];
      if (run.pieces !== undefined && run.pieces !== null) line.push(w.pieces(run.pieces));
      const status = w.runStatus(run);
      const b = el("button", {
        type: "button", class: run.id === current ? "current" : "", "data-run": run.id,
        onclick: () => { closeMenu(); onOpen(run.id); },
      },
      el("span", { class: "run-name" }, run.title || run.id),
      el("span", { class: "run-line" }, el("span", { class: "status " + status }, status), " ",
        line.filter(Boolean).join(" · ")));
      ul.append(el("li", {}, b));
    }
  });
}

function closeMenu() {
  byId("runs-panel").classList.remove("open");
  byId("runs-menu").setAttribute("aria-expanded", "false");
}

export function initRuns(hooks) {
  onOpen = hooks.open;
  const menu = byId("runs-menu");
  menu.addEventListener("click", () => {
    const open = byId("runs-panel").classList.toggle("open");
    menu.setAttribute("aria-expanded", open ? "true" : "false");
  });
  byId("new-order").addEventListener("click", () => { closeMenu(); hooks.newOrder(); });
}
