// A run on the page: its programs' progress and, as soon as a program's plan is in, the plan
// (marked as still improving while the other programs search; the better plan once the run
// ends): the verdict, what an incomplete plan leaves and the stock to add, the totals with
// offcuts and scrap, the diagram (zoomed and scrolled on a narrow screen), the cutting list with
// each piece's label, downloads named after the order, and a print view that names the order,
// its date and the page number on every sheet. Lengths in the order's unit and precision.
import { runs as runApi, shownHere, showTrouble } from "./api.js";
import { el, clear, redraw, byId, unbroken } from "./dom.js";
import * as w from "./words.js";
import { initSheets, drawSheets, closeSheets } from "./sheets.js";
import { drawOffcuts } from "./offcuts.js";

let run = null;        // the open run as the server last described it
let notes = [];        // the import's notes of an order just sent: on screen only
let shownKey = "";     // what the result on the page was drawn from
let zoom = 1;          // the diagram's width against the page's
let hooks = {};

const active = (s) => s === "queued" || s === "running";
export const moving = () => run && (active(run.status) || (run.result && run.result.bound === "proving"));

export function showRun(id, importNotes) {
  run = { id };
  notes = importNotes || [];
  shownKey = "";
  zoom = 1;
  closeSheets();
  byId("result").hidden = true;
  byId("rename-form").hidden = true;
  byId("run-title").hidden = false;
  for (const box of ["run-messages", "progress-rows"]) redraw(byId(box), "", () => {});
  byId("run-title").textContent = "";
  byId("run-facts").textContent = "";
}

export function closeRun() {
  run = null;
  printHeader(null);
}

// Polls the open run; false when it is gone (deleted, or never was).
export async function refreshRun() {
  if (!run) return true;
  const id = run.id;
  let fresh;
  try {
    fresh = await runApi.get(id);
  } catch (e) {
    return e.status !== 404;
  }
  if (!run || id !== run.id) return true;
  run = fresh;
  drawRun();
  return true;
}

function drawRun() {
  const u = w.unitsOf(run);
  const title = run.title || run.id;
  byId("run-title").textContent = title;
  document.title = title + " · cutplan";
  printHeader(run);
  // A run whose state could not be read has no facts to show, and no order to copy.
  const unread = run.status === "damaged" && !run.programs.length;
  const facts = unread ? [] : [run.id, w.when(run.created), "lengths in " + w.UNIT_WORDS[u.unit],
    "cut loss " + w.length(run.cut_loss, u), "leftover threshold " + w.length(run.threshold, u),
    "budget " + w.count(run.budget) + " s"];
  byId("run-facts").textContent = facts.join(" · ");
  byId("reuse").hidden = run.status === "damaged";
  byId("rename").hidden = run.status === "damaged";
  const del = byId("delete");
  del.disabled = active(run.status);
  del.title = active(run.status) ? w.words.stopFirst : "";

  // The rows are made when a program's state changes; the bars and times move in place.
  const rows = byId("progress-rows");
  const shape = JSON.stringify([run.id, run.programs.map((p) => [p.program, p.status, p.queue_position, p.stopped_early])]);
  redraw(rows, shape, () => {
    for (const p of run.programs) {
      const cells = [el("td", { class: "program" }, p.program),
        el("td", {}, el("div", { class: "bar", role: "progressbar", "aria-valuemin": "0", "aria-valuemax": String(run.budget) }, el("div"))),
        el("td", { class: "quiet cpu" }),
        el("td", {}, el("span", { class: "status " + (p.stopped_early ? "early" : p.status) }, w.programState(p)))];
      if (p.status === "queued")
        cells.push(el("td", {}, el("button", { type: "button", onclick: () => cancelProgram(run.id, p.program) }, "Cancel")));
      rows.append(el("tr", { "data-program": p.program }, ...cells));
    }
  });
  run.programs.forEach((p, k) => {
    const tr = rows.rows[k];
    const share = run.budget > 0 ? Math.min(1, p.cpu_seconds / run.budget) : (p.status === "running" ? 0 : 1);
    const bar = tr.querySelector(".bar");
    bar.firstChild.style.width = (share * 100).toFixed(1) + "%";  // the page allows no style attributes
    bar.setAttribute("aria-valuenow", p.cpu_seconds.toFixed(1));
    tr.querySelector(".cpu").textContent = p.status === "queued" || p.status === "cancelled" ? ""
      : w.seconds(p.cpu_seconds, u) + " of " + w.count(run.budget) + " s";
  });
  byId("elapsed").textContent = w.elapsedText(run, u);
  const stop = byId("stop");
  stop.hidden = !active(run.status);
  stop.textContent = run.stops > 0 ? w.words.stopAtOnce : w.words.stop;

  const noPlan = !active(run.status) && !run.result;
  redraw(byId("run-messages"), JSON.stringify([notes, run.messages, noPlan]), (list) => {
    // The import's notes are for the screen: the printed plan is the order's, not the typing's.
    for (const note of notes) list.append(el("li", { class: "quiet no-print" }, note));
    // A program stopped because another plan was proven optimal has its line among the others.
    const early = run.programs.filter((p) => p.stopped_early).map((p) => p.program + ": ");
    for (const m of run.messages || [])
      if (!early.some((e) => m.startsWith(e))) list.append(el("li", { class: "no-print" }, m));
    if (noPlan) list.append(el("li", { class: "verdict bad" }, w.words.noPlan));
  });

  const r = run.result;
  const key = r ? JSON.stringify([run.id, run.title, r.program, r.final, r.bound, r.report.elapsed_seconds, run.unit]) : "";
  if (key !== shownKey) {
    shownKey = key;
    drawResult();
  }
  drawOffcuts(run);
  const running = run.programs.filter((p) => active(p.status)).map((p) => p.program);
  const improving = byId("improving");
  improving.hidden = !(r && !r.final);
  improving.textContent = r && !r.final ? w.improving(running) : "";
}

function drawResult() {
  const box = byId("result");
  const r = run.result;
  drawSheets(run);
  if (!r) {
    box.hidden = true;
    return;
  }
  const u = w.unitsOf(run);
  const len = (v) => w.length(v, u);
  const rep = r.report;
  box.hidden = false;
  for (const span of document.querySelectorAll("#result .unit-name")) span.textContent = "(" + w.UNIT_NAMES[u.unit] + ")";

  const verdict = byId("verdict");
  if (rep.valid && rep.complete) {
    clear(verdict);
    verdict.append(...unbroken(rep.ended_early ? w.earlyEnd(rep.elapsed_seconds, u)
      : "Valid and complete: " + w.pieces(rep.pieces) + ", stock length " + w.lengthWithUnit(rep.stock_length, u) +
        // Offcuts offered: the bounds on length say nothing of the cost, only an early end does.
        (rep.at_proven_bounds && !(r.offcuts && r.offcuts.offered)
          ? "; optimal: at the proven bound" : "")));
    verdict.className = "verdict good";
  } else if (rep.valid) {
    verdict.textContent = "Incomplete: " + w.plural(rep.unplaced, "item piece", "item pieces") + " not cut";
    verdict.className = "verdict warn";
  } else {
    verdict.textContent = "Not valid: " + w.plural(rep.violations.length, "violation", "violations");
    verdict.className = "verdict bad";
  }
  const shortfall = byId("shortfall");
  clear(shortfall);
  if (rep.uncut && rep.uncut.length) {
    shortfall.append(el("li", {}, el("strong", {}, "Not cut: "), rep.uncut.map((p) => w.itemCount(p, u)).join(", ")));
    if (rep.stock_to_add && rep.stock_to_add.length)
      shortfall.append(el("li", {}, el("strong", {}, "Stock to add: "),
        rep.stock_to_add.map((s) => w.count(s.count) + " × " + w.lengthWithUnit(s.length, u)).join(", ") + " would cut them"));
    if (rep.uncuttable > 0)
      shortfall.append(el("li", {}, w.plural(rep.uncuttable, "piece is", "pieces are") + " longer than every stock length"));
  }
  byId("made-by").textContent = w.madeBy(r.program, rep.plans);
  const others = byId("others");
  clear(others);
  for (const o of r.others || []) others.append(el("li", { "data-program": o.program }, o.text));

  const totals = document.querySelector("#totals tbody");
  clear(totals);
  const line = (name, ...vals) => totals.append(el("tr", {}, el("th", {}, name), ...vals.map((v) => el("td", { class: "n" }, ...unbroken(v)))));
  line("Stock pieces", w.count(rep.pieces));
  line("Stock length", w.lengthWithUnit(rep.stock_length, u));
  line("Items cut", w.count(rep.item_pieces) + " of " + w.count(rep.item_pieces_wanted), "length " + w.lengthWithUnit(rep.item_length, u));
  line("Cut loss", w.lengthWithUnit(rep.cut_loss_total, u));
  if (rep.cuts !== undefined) line("Saw cuts", w.count(rep.cuts));
  line("Leftover", w.lengthWithUnit(rep.leftover, u), w.percent(rep.waste_percent, u) + " of the stock");
  line("Utilisation", w.percent(rep.utilisation_percent, u));
  const offcuts = rep.offcuts || { count: 0, total: 0, lengths: [] };
  line("Offcuts", w.pieces(offcuts.count), offcuts.lengths.length
    ? offcuts.lengths.map((o) => len(o.length) + (o.count > 1 ? " × " + w.count(o.count) : "")).join(", ")
    : "none longer than " + w.lengthWithUnit(rep.leftover_threshold, u));
  const scrap = rep.scrap || { count: 0, total: 0 };
  line("Scrap", w.pieces(scrap.count), "total " + w.lengthWithUnit(scrap.total, u));
  line("Lower bound", ...boundText(rep, u));
  const note = w.boundNote(r.bound);
  if (note) totals.append(el("tr", {}, el("th", {}), el("td", { colspan: "2", class: "quiet" }, note)));
  for (const v of rep.violations) totals.append(el("tr", {}, el("th", {}, "Violation"), el("td", { colspan: "2" }, v)));

  const stock = document.querySelector("#stock-use tbody");
  clear(stock);
  for (const s of rep.stock)
    stock.append(el("tr", {}, el("td", {}, len(s.length)), el("td", {}, w.count(s.used)),
      el("td", {}, ...unbroken(w.available(s))), el("td", {}, len(s.total_length))));

  const list = document.querySelector("#cutting-list tbody");
  clear(list);
  for (const g of r.cutting_list) {
    const left = g.offcut !== null && g.offcut !== undefined
      ? el("td", { class: "n offcut" }, w.words.offcut + " ", ...unbroken(len(g.offcut)))
      : el("td", { class: "n scrap" }, ...(g.leftover > 0 ? [w.words.scrap + " ", ...unbroken(len(g.leftover))] : []));
    const items = el("td", {});
    (g.pieces || []).forEach((p, k) => {
      if (k) items.append(" + ");
      items.append(el("span", { class: "piece" }, ...unbroken(w.itemCount(p, u))));
    });
    list.append(el("tr", {}, el("td", { class: "n" }, w.count(g.count)), el("td", { class: "n" }, len(g.stock_length)), left, items));
  }
  drawDiagram(run.id);
}

// The report's bound as its JSON gives it: in pieces and in stock length where it has them.
function boundText(rep, u) {
  const parts = [];
  const has = (v) => v !== null && v !== undefined;
  if (has(rep.lower_bound_pieces))
    parts.push(w.pieces(rep.lower_bound_pieces) + (has(rep.gap_pieces) ? ", this plan +" + w.count(rep.gap_pieces) : ""));
  if (has(rep.lower_bound_stock_length))
    parts.push("stock length " + w.lengthWithUnit(rep.lower_bound_stock_length, u) +
      (has(rep.gap_stock_length) ? ", this plan +" + w.length(rep.gap_stock_length, u) : ""));
  if (rep.infeasible) parts.push("no complete plan exists" + (rep.reason ? ": " + rep.reason : ""));
  return parts.length ? parts : ["none"];
}

async function drawDiagram(id) {
  const box = byId("diagram");
  try {
    const text = await runApi.file(id, "svg", "text");
    if (!run || id !== run.id) return;
    const doc = new DOMParser().parseFromString(text, "image/svg+xml");
    const svg = doc.documentElement;
    if (svg.nodeName !== "svg") return;
    clear(box);
    box.append(document.importNode(svg, true));
    applyZoom();
  } catch (e) { /* the result above still stands */ }
}

// The diagram at the page's width (zoom 1) or wider, scrolled sideways in its box.
function applyZoom() {
  const svg = byId("diagram").querySelector("svg");
  if (!svg) return;
  svg.style.width = zoom === 1 ? "" : (zoom * 100).toFixed(0) + "%";
  svg.style.maxWidth = zoom === 1 ? "" : "none";
  byId("zoom-out").disabled = zoom <= 1;
}

// The print view names the order, its date and the page on every sheet: the page's margins.
let printSheet = null;
function printHeader(r) {
  if (!printSheet) {
    printSheet = new CSSStyleSheet();
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, printSheet];
  }
  const quoted = (s) => '"' + s.replace(/\\/g, "\\\\").replace(/"/g, '\\"') + '"';
  const name = (r ? r.title || r.id : "cutplan") + (r && r.material ? " · " + r.material : "");
  const date = r && r.created ? w.day(r.created) : "";
  printSheet.replaceSync("@page { @top-left { content: " + quoted(name) + "; } " +
    "@top-right { content: " + quoted(date) + "; } " +
    '@bottom-right { content: "page " counter(page) " of " counter(pages); } }');
}

async function cancelProgram(id, program) {
  try {
    await runApi.cancel(id, program);
  } catch (e) { return; }
  hooks.changed();
}

async function stopRun() {
  if (!run) return;
  try {
    await runApi.stop(run.id);
  } catch (e) { return; }
  hooks.changed();
}

// Downloads are named after the order: "alu-windows.plan.csv".
function fileName(kind) {
  const base = (run.title || "").normalize("NFKD").replace(/[\u0300-\u036f]/g, "").toLowerCase()
    .replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 60) || run.id;
  return {
    task: base + ".in",
    result: base + "." + (run.result ? run.result.program : "plan") + ".out",
    csv: base + ".plan.csv",
    cuts: base + ".cuts.csv",
    svg: base + ".svg",
    json: base + ".report.json",
  }[kind];
}

// A download is fetched with the token and saved from a blob: a plain link could not carry it.
async function download(kind) {
  if (!run || !run.result) return;
  try {
    const blob = await runApi.file(run.id, kind, "blob");
    const url = URL.createObjectURL(blob);
    const a = el("a", { href: url, download: fileName(kind) });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  } catch (e) {
    if (shownHere(e)) showTrouble("The download failed: " + e.message);
  }
}

function startRename() {
  byId("rename-title").value = run.title || "";
  byId("run-title").hidden = true;
  byId("rename-form").hidden = false;
  byId("rename-title").focus();
}

function endRename() {
  byId("rename-form").hidden = true;
  byId("run-title").hidden = false;
}

async function saveRename(e) {
  e.preventDefault();
  const id = run.id;
  try {
    await runApi.rename(id, byId("rename-title").value);
  } catch (err) {
    if (shownHere(err)) showTrouble("The run could not be renamed: " + err.message);
    return;
  }
  endRename();
  hooks.changed();
}

async function deleteRun() {
  if (!run || active(run.status)) return;
  if (!window.confirm(w.confirmDelete(run.title || run.id))) return;
  try {
    await runApi.remove(run.id);
  } catch (e) {
    if (shownHere(e)) showTrouble("The run could not be deleted: " + e.message);
    return;
  }
  hooks.deleted();
}

async function reuse() {
  if (!run) return;
  let order;
  try {
    order = await runApi.order(run.id);
  } catch (e) {
    if (shownHere(e)) showTrouble(e.message);
    return;
  }
  hooks.reuse(run, order);
}

export function initResult(h) {
  hooks = h;
  initSheets();
  byId("stop").addEventListener("click", stopRun);
  byId("reuse").addEventListener("click", reuse);
  byId("print").addEventListener("click", () => window.print());
  byId("rename").addEventListener("click", startRename);
  byId("rename-cancel").addEventListener("click", endRename);
  byId("rename-form").addEventListener("submit", saveRename);
  byId("rename-title").addEventListener("keydown", (e) => { if (e.key === "Escape") endRename(); });
  byId("delete").addEventListener("click", deleteRun);
  byId("zoom-in").addEventListener("click", () => { zoom = Math.min(8, zoom * 1.5); applyZoom(); });
  byId("zoom-out").addEventListener("click", () => { zoom = Math.max(1, zoom / 1.5); applyZoom(); });
  byId("zoom-fit").addEventListener("click", () => { zoom = 1; applyZoom(); });
  for (const b of document.querySelectorAll("button[data-file]")) b.addEventListener("click", () => download(b.dataset.file));
}
