// The offcut store on the page: the store's view (every material's offcuts, what queued or
// running orders hold, a count edited or a row scrapped, the store exported as CSV), and on a
// run of an order with a material what its plan does with offcuts, with "Mark as cut" and its
// undo: only a plan marked as cut changes the store.
import { api, shownHere, showTrouble } from "./api.js";
import { el, clear, redraw, byId, unbroken } from "./dom.js";
import * as w from "./words.js";

export const store = {
  get: () => api("GET", "/api/offcuts"),
  csv: () => api("GET", "/api/offcuts.csv", undefined, "blob"),
  edit: (index, row, count) => api("POST", "/api/offcuts/edit", { index, row, count }),
  cut: (id, undo) => api("POST", "/api/runs/" + encodeURIComponent(id) + "/cut", { undo }),
};

let hooks = {};
let lastCut = null;  // the run just marked as cut, for its undo

function storeNote(text, bad) {
  const note = byId("store-note");
  note.textContent = text;
  note.className = bad ? "note bad" : "note";
}

// The store's view, drawn from the server's rows.
export async function showStore() {
  let answer;
  try {
    answer = await store.get();
  } catch (e) {
    if (shownHere(e)) storeNote(e.message, true);
    return;
  }
  byId("store-problem").textContent = answer.problem || "";
  byId("store-problem").hidden = !answer.problem;
  const body = byId("store-rows");
  clear(body);
  byId("store-empty").hidden = answer.rows.length > 0 || !!answer.problem;
  answer.rows.forEach((row, index) => {
    const count = el("input", { type: "text", inputmode: "numeric", value: String(row.count), "aria-label": "Count of " + row.length + " " + row.unit + " " + row.material, size: "5" });
    const save = async (wanted) => {
      try {
        await store.edit(index, row, wanted);
        storeNote(wanted === 0 ? "Scrapped: " + row.count + " × " + row.length + " " + row.unit + " of " + row.material + "." : "Count saved.", false);
      } catch (e) {
        if (shownHere(e)) storeNote(e.message, true);
      }
      showStore();
    };
    count.addEventListener("change", () => {
      const n = Number(count.value.trim());
      if (!Number.isInteger(n) || n < 0) {
        storeNote("A count is a whole number, 0 or more.", true);
        count.value = String(row.count);
        return;
      }
      save(n);
    });
    body.append(el("tr", {},
      el("td", {}, row.material),
      el("td", { class: "num-cell" }, row.length + " " + row.unit),
      el("td", {}, count),
      el("td", { class: "quiet" }, row.reserved ? row.reserved + " held by an order being planned" : ""),
      el("td", {}, row.origin),
      el("td", { class: "no-print" }, el("button", { type: "button", onclick: () => save(0) }, "Scrap"))));
  });
}

async function exportStore() {
  try {
    const blob = await store.csv();
    const url = URL.createObjectURL(blob);
    const a = el("a", { href: url, download: "offcuts.csv" });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  } catch (e) {
    if (shownHere(e)) storeNote("The export failed: " + e.message, true);
  }
}

// A run's offcuts: the line of new bars and offcuts, what leaves the store and what enters it,
// the offcuts not offered and why, and Mark as cut (or its undo) once the run has ended.
export function drawOffcuts(run) {
  const box = byId("offcut-box");
  const o = run && run.result && run.result.offcuts;
  box.hidden = !o;
  if (!o) return;
  const ended = run.status !== "queued" && run.status !== "running";
  const valid = run.result.report.valid;
  redraw(box, JSON.stringify([run.id, o, ended, valid, lastCut === run.id]), () => {
    // Lengths in the order's unit and precision, as the rest of the run.
    const u = w.unitsOf(run);
    const f = o.figures;
    const len = (steps) => w.lengthWithUnit(steps, u);
    const list = (rows) => rows.map((r) => w.count(r.count) + " × " + len(r.length)).join(", ") || "none";
    const line = "new bars: " + w.count(f.new_bars.count) + " (" + len(f.new_bars.length) + "), offcuts used: " +
      w.count(f.offcuts_used.count) + " (" + len(f.offcuts_used.length) + "), scrap: " + len(f.scrap) +
      ", new offcuts: " + w.count(f.new_offcuts.count);
    box.append(
      el("h3", {}, "Offcuts of " + o.material),
      el("p", { id: "offcut-line", class: "offcut-line" }, ...unbroken(line)),
      el("p", {}, "From the store: " + list(o.used) + ". Into the store: " + list(o.new) + "."),
      ...o.notes.map((n) => el("p", { class: "quiet" }, n)));
    if (!o.offered && !o.notes.length) box.append(el("p", { class: "quiet" }, "No stored offcut of this material was offered."));
    const actions = el("div", { class: "run-actions no-print" });
    if (o.cut) {
      actions.append(el("span", { class: "cut-mark" }, "Marked as cut: the store holds its new offcuts."),
        el("button", { type: "button", id: "uncut", onclick: () => mark(run.id, true) }, "Undo Mark as cut"));
    } else {
      const b = el("button", { type: "button", id: "mark-cut", class: "primary", onclick: () => mark(run.id, false) }, "Mark as cut");
      b.disabled = !ended || !valid;
      if (!ended) b.title = "once the run has ended";
      actions.append(b, el("span", { class: "quiet" }, "Planning takes nothing from the rack: the store changes when the plan is cut."));
    }
    box.append(actions, el("p", { id: "cut-note", class: "note", "aria-live": "polite" }));
  });
}

async function mark(id, undo) {
  try {
    await store.cut(id, undo);
    lastCut = undo ? null : id;
  } catch (e) {
    if (shownHere(e)) {
      const note = byId("cut-note");
      if (note) { note.textContent = e.message; note.className = "note bad"; }
      else showTrouble(e.message);
    }
    return;
  }
  hooks.changed();
}

export function initOffcuts(h) {
  hooks = h;
  byId("store-export").addEventListener("click", exportStore);
  byId("store-refresh").addEventListener("click", showStore);
}
