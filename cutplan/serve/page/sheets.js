// The workshop sheets of a run's plan, for the saw: one block per bar pattern (bars of one stock
// length cut alike), each with its stock length and origin, how many bars to cut so and their
// numbers, the bar drawn to scale, the pieces in cutting order with their labels and where each
// cut falls from the bar's start (the cut loss of every cut before it included), what the bar
// leaves at its end, and a box to tick per bar. On paper the sheets alone, no block split across
// pages, the order's name, date and page number on every page (the run view's print header).
import { el, clear, byId, unbroken } from "./dom.js";
import * as w from "./words.js";

function setOpen(open) {
  byId("run-view").classList.toggle("sheets-open", open);
  byId("sheets").hidden = !open;
  if (open) window.scrollTo(0, 0);
}

export function closeSheets() {
  setOpen(false);
}

export function initSheets() {
  byId("sheets-open").addEventListener("click", () => setOpen(true));
  byId("sheets-close").addEventListener("click", () => setOpen(false));
  byId("sheets-print").addEventListener("click", () => window.print());
}

// What a bar leaves at its end, in the planner's words.
function endText(s, u) {
  if (s.offcut !== null && s.offcut !== undefined)
    return w.words.offcut + " " + w.lengthWithUnit(s.offcut, u) + ", to keep";
  if (s.scrap > 0) return w.words.scrap + " " + w.lengthWithUnit(s.scrap, u);
  return "nothing: used to its end, no last cut";
}

// The bar to scale: its pieces, the cut loss after each cut, and its end.
function strip(s, cutLoss, u) {
  const bar = el("div", { class: "sheet-strip", "aria-hidden": "true" });
  const share = (v) => (100 * v / s.stock_length).toFixed(3) + "%";
  const part = (cls, length, text) => {
    const d = el("div", { class: cls }, text ? el("span", {}, text) : null);
    d.style.width = share(length);  // the page allows no style attributes: set through the DOM
    bar.append(d);
  };
  for (const p of s.pieces) {
    part("piece", p.length, p.label || w.length(p.length, u));
    if (p.cut && cutLoss > 0) part("kerf", cutLoss, "");
  }
  const end = s.leftover - (cutLoss > 0 && s.leftover > 0 ? Math.min(cutLoss, s.leftover) : 0);
  if (end > 0) part(s.offcut !== null && s.offcut !== undefined ? "end offcut" : "end scrap", end, "");
  return bar;
}

function block(s, k, all, rep, u) {
  const len = (v) => w.length(v, u);
  const last = s.first_bar + s.count - 1;
  const bars = s.count === 1 ? "bar " + w.count(s.first_bar) : "bars " + w.count(s.first_bar) + "–" + w.count(last);
  const head = el("div", { class: "sheet-head" },
    el("h4", {}, "Pattern " + w.count(k + 1) + " of " + w.count(all)),
    el("span", { class: "sheet-stock" }, ...unbroken(w.lengthWithUnit(s.stock_length, u))),
    el("span", { class: "sheet-origin" }, s.origin || "new bar"),
    el("span", { class: "sheet-count" }, "cut " + w.plural(s.count, "time", "times") + " (" + bars + ")"));
  const rows = el("tbody");
  let cut = 0;
  for (const p of s.pieces)
    rows.append(el("tr", {},
      el("td", { class: "n" }, p.cut ? w.count(++cut) : "–"),
      el("td", { class: "n" }, ...(p.cut ? unbroken(len(p.position)) : ["bar's end"])),
      el("td", { class: "n" }, ...unbroken(len(p.length))),
      el("td", {}, p.label || "")));
  const unit = "(" + w.UNIT_NAMES[u.unit] + ")";
  const table = el("table", { class: "sheet-cuts" },
    el("thead", {}, el("tr", {}, el("th", { class: "n" }, "cut"), el("th", { class: "n" }, "position " + unit),
      el("th", { class: "n" }, "piece " + unit), el("th", {}, "label"))),
    rows);
  const ticks = el("div", { class: "sheet-ticks" }, el("span", { class: "quiet" }, "Cut:"));
  for (let b = s.first_bar; b <= last; ++b)
    ticks.append(el("label", {}, el("input", { type: "checkbox", "aria-label": "bar " + b + " cut" }), w.count(b)));
  return el("article", { class: "sheet-block" }, head, strip(s, rep.cut_loss, u), table,
    el("p", { class: "sheet-end" }, ...unbroken("At the end: " + endText(s, u) + " · " +
      w.plural(s.cuts, "cut", "cuts") + " a bar")),
    ticks);
}

// Draws the sheets of the run's plan (called whenever the plan shown changes); the button that
// opens them shows only with a plan.
export function drawSheets(run) {
  const rep = run && run.result ? run.result.report : null;
  const sheets = rep && Array.isArray(rep.sheets) ? rep.sheets : [];
  byId("sheets-open").hidden = !sheets.length;
  if (!sheets.length) closeSheets();
  const box = byId("sheet-blocks");
  clear(box);
  if (!sheets.length) return;
  const u = w.unitsOf(run);
  const facts = [w.plural(sheets.length, "pattern", "patterns"), w.plural(rep.pieces, "bar", "bars"),
    w.plural(rep.cuts, "saw cut", "saw cuts"), "cut loss " + w.lengthWithUnit(rep.cut_loss, u),
    "positions from the bar's start, cut loss included"];
  if (run.material) facts.unshift(run.material);
  byId("sheets-facts").replaceChildren(...unbroken(facts.join(" · ")));
  sheets.forEach((s, k) => box.append(block(s, k, sheets.length, rep, u)));
}
