// The order form: a cut list typed, pasted or loaded into two tables, with its name, the unit
// and decimal mark its lengths are written in, the cut loss, threshold, budget and programs.
// Every cell is checked by the server's own reader as it is typed; a pasted block replaces a
// table or writes over its rows, and one undo takes it back; "New cut list" starts from an
// empty form with the settings last used.
import { runs, tables as tableApi, shownHere } from "./api.js";
import { el, clear, byId } from "./dom.js";
import * as w from "./words.js";
import { store } from "./offcuts.js";

const SETTINGS_KEY = "cutplan-settings";
const BUILT_IN = { unit: "mm", decimal_mark: "point", cut_loss: "0", threshold: "0", budget: "10", programs: "" };
const SETTINGS = ["unit", "decimal_mark", "cut_loss", "threshold", "budget", "programs"];

const tables = {
  stock: {
    name: "Stock",
    columns: [
      { key: "length", label: "length", placeholder: "6000", mode: "decimal" },
      { key: "quantity", label: "quantity", placeholder: "unlimited", mode: "numeric" },
    ],
  },
  items: {
    name: "Items",
    columns: [
      { key: "length", label: "length", placeholder: "", mode: "decimal" },
      { key: "quantity", label: "quantity", placeholder: "", mode: "numeric" },
      { key: "label", label: "label", placeholder: "", mode: "text" },
    ],
  },
};

const body = (kind) => document.querySelector("#" + kind + "-table tbody");

let dirty = false;         // changes since the form was emptied, filled or run
let undo = null;           // {kind, rows}: a table as it was before the last paste or load
let checkTimer = null;
let checkSeq = 0;
let problems = [];         // the server's, for the form as it last stood
let onSent = () => {};

// ---- rows ----

function addRow(kind, cells, before) {
  const t = tables[kind];
  const tr = el("tr");
  tr.append(el("td", { class: "num" }));
  for (const c of t.columns) {
    const input = el("input", {
      type: "text", "data-key": c.key, placeholder: c.placeholder, inputmode: c.mode,
      autocomplete: "off", "aria-label": t.name + " " + c.label,
    });
    input.value = (cells && cells[c.key]) || "";
    input.addEventListener("input", changed);
    input.addEventListener("paste", (e) => pasteIntoTable(e, kind, tr));
    input.addEventListener("keydown", (e) => enterMovesDown(e, kind, tr, c.key));
    tr.append(el("td", {}, input));
  }
  // Tab goes from cell to cell: the remove buttons take no stop of their own.
  tr.append(el("td", {}, el("button", {
    type: "button", class: "remove", tabindex: "-1", title: "Remove this row", "aria-label": "Remove this row",
    onclick: () => {
      tr.remove();
      if (!body(kind).rows.length) addRow(kind);
      numberRows();
      changed();
    },
  }, "\u00d7")));
  body(kind).insertBefore(tr, before || null);
  return tr;
}

function numberRows() {
  for (const kind of Object.keys(tables))
    [...body(kind).rows].forEach((tr, k) => { tr.cells[0].textContent = k + 1; });
}

function rowOf(tr) {
  const row = {};
  for (const input of tr.querySelectorAll("input")) row[input.dataset.key] = input.value;
  return row;
}

function rowsOf(kind) {
  return [...body(kind).rows].map(rowOf);
}

const blank = (row) => Object.values(row).every((v) => String(v).trim() === "");

function setRow(tr, cells) {
  for (const input of tr.querySelectorAll("input")) input.value = cells[input.dataset.key] || "";
}

// The table's rows replaced by rows, one blank row at least.
function setRows(kind, rows) {
  clear(body(kind));
  for (const r of rows) addRow(kind, r);
  if (!body(kind).rows.length) addRow(kind);
  numberRows();
}

// Enter goes down a row, in the same column; in the last row it adds one.
function enterMovesDown(e, kind, tr, key) {
  if (e.key !== "Enter" || e.isComposing) return;
  e.preventDefault();
  let next = tr.nextElementSibling;
  if (!next) {
    next = addRow(kind);
    numberRows();
  }
  next.querySelector("input[data-key='" + key + "']").focus();
}

// ---- checks ----

function changed() {
  dirty = true;
  scheduleCheck();
}

function settingsOf() {
  const s = {};
  for (const id of SETTINGS) s[id] = byId(id).value;
  return s;
}

function orderBody() {
  const s = settingsOf();
  return {
    title: byId("title").value.trim(),
    unit: s.unit,
    decimal_mark: s.decimal_mark,
    stock: rowsOf("stock"),
    items: rowsOf("items"),
    cut_loss: s.cut_loss,
    threshold: s.threshold,
    budget: s.budget,
    programs: s.programs ? s.programs.split(",") : undefined,
    material: byId("material").value.trim(),
    min_offcut: byId("min_offcut").value,
    use_offcuts: byId("use_offcuts").checked,
  };
}

function scheduleCheck() {
  clearTimeout(checkTimer);
  checkTimer = setTimeout(checkOrder, 250);
}

// The server reads every cell as it will read the order; the cells it refuses are marked and
// listed, naming the table, the row and the column. An untouched form shows no red lines.
async function checkOrder() {
  const seq = ++checkSeq;
  let answer;
  try {
    answer = await runs.check(orderBody());
  } catch (e) {
    return;
  }
  if (seq !== checkSeq) return;  // the form changed meanwhile
  problems = answer.problems;
  showProblems();
  showBarOffcuts();
}

// Stored offcuts of the order's material as long as one of its bars are not offered as offcuts
// (a length has one price): the form says so and offers to count them as bars of that row. The
// lengths are compared where the store keeps the material in the order's unit.
async function showBarOffcuts() {
  const note = byId("bar-offcuts");
  const material = byId("material").value.trim();
  if (!material || !byId("use_offcuts").checked) { note.hidden = true; return; }
  let answer;
  try { answer = await store.get(); } catch (e) { return; }
  const unit = byId("unit").value;
  const comma = byId("decimal_mark").value === "comma";
  const value = (text) => {
    let t = String(text).trim().replace(/[\u2009 ']/g, "");
    if (comma) t = t.replace(",", ".");
    return /^\d+(\.\d+)?$/.test(t) ? Number(t) : NaN;
  };
  clear(note);
  let any = false;
  for (const r of answer.rows) {
    if (r.material !== material || r.unit !== unit) continue;
    const tr = [...body("stock").rows].find((row) => value(rowOf(row).length) === Number(r.length));
    if (!tr) continue;
    any = true;
    const quantity = tr.querySelector("input[data-key='quantity']");
    const line = el("span", { class: "bar-offcut" }, w.plural(r.count, "offcut", "offcuts") + " of " + r.length + " " + unit +
      " in the store " + (r.count === 1 ? "is" : "are") + " as long as a bar: not offered as offcuts. ");
    if (/^\d+$/.test(quantity.value.trim())) {
      line.append(el("button", { type: "button", onclick: () => {
        quantity.value = String(Number(quantity.value.trim()) + r.count);
        changed();
        line.textContent = "Counted as bars: scrap them in the offcut store once they are cut.";
      } }, "Count them as bars"));
    } else {
      line.append("The bar's supply is unlimited already.");
    }
    note.append(line, " ");
  }
  note.hidden = !any;
}

function showProblems() {
  for (const input of document.querySelectorAll("#order input.bad")) {
    input.classList.remove("bad");
    input.title = "";
  }
  const started = ["stock", "items"].some((k) => rowsOf(k).some((r) => !blank(r)));
  const list = byId("order-problems");
  clear(list);
  if (!started) return;
  for (const p of problems) {
    let input = null;
    if (p.table && p.row > 0) {
      const tr = body(p.table === "Stock" ? "stock" : "items").rows[p.row - 1];
      if (tr) input = tr.querySelector("input[data-key='" + (p.column || "length") + "']");
    } else if (!p.table && p.column) {
      input = byId(p.column);
    }
    if (input) {
      input.classList.add("bad");
      input.title = p.what;
    }
  }
  for (const p of problems.slice(0, 12)) list.append(el("li", {}, p.text));
  if (problems.length > 12) list.append(el("li", {}, "and " + (problems.length - 12) + " more"));
}

// ---- pasting and loading ----

function tableNote(text, canUndo) {
  byId("table-note").textContent = text;
  byId("table-undo").hidden = !canUndo;
}

// Rows split from text (pasted, or a file) by the server's own CSV reader, put into the table:
// from the first row (or into a table with nothing in it) in place of the whole table, lower down
// over the rows they cover and below them, never removing a row. One undo takes it back.
async function putRows(kind, text, source, from) {
  let split;
  try {
    split = await tableApi.split(kind, text, byId("decimal_mark").value);
  } catch (e) {
    if (shownHere(e)) tableNote(source + (e.body.line ? ", line " + e.body.line : "") + ": " + e.message, false);
    return false;
  }
  const before = rowsOf(kind);
  const filled = before.filter((r) => !blank(r)).length;
  const start = filled === 0 ? 0 : from;
  undo = { kind, rows: before };
  if (start === 0) {
    setRows(kind, split.rows);
  } else {
    const trs = [...body(kind).rows];
    split.rows.forEach((r, k) => {
      if (start + k < trs.length) setRow(trs[start + k], r);
      else addRow(kind, r);
    });
    numberRows();
  }
  tableNote(w.pasteNote(source, tables[kind].name, split.rows.length, start,
    start === 0 ? filled : before.length), true);
  changed();
  return true;
}

// A block of cells pasted into a cell (several lines, or cells split by tabs or semicolons) goes
// into the table from that cell's row; a single number pasted stays in its cell.
function pasteIntoTable(e, kind, tr) {
  const text = (e.clipboardData || window.clipboardData).getData("text");
  if (!/[\t\n;]/.test(text.replace(/\r?\n$/, ""))) return;
  e.preventDefault();
  putRows(kind, text, "Pasted rows", [...body(kind).rows].indexOf(tr));
}

function undoPaste() {
  if (!undo) return;
  setRows(undo.kind, undo.rows);
  tableNote(w.undoNote(tables[undo.kind].name), false);
  undo = null;
  changed();
}

// ---- the form as a whole ----

function lastSettings() {
  try {
    return Object.assign({}, BUILT_IN, JSON.parse(localStorage.getItem(SETTINGS_KEY) || "{}"));
  } catch (e) {
    return Object.assign({}, BUILT_IN);
  }
}

function applySettings(s) {
  for (const id of SETTINGS) {
    const input = byId(id);
    if (id === "programs") {
      if ([...input.options].some((o) => o.value === s.programs)) input.value = s.programs;
      else if (input.options.length) input.selectedIndex = 0;
    } else if (s[id] !== undefined) {
      input.value = s[id];
    }
  }
  showUnit();
}

function showUnit() {
  const name = w.UNIT_NAMES[byId("unit").value] || "";
  for (const span of document.querySelectorAll("#order .unit-name")) span.textContent = "(" + name + ")";
}

function emptyForm() {
  byId("title").value = "";
  byId("material").value = "";
  byId("min_offcut").value = "";
  byId("use_offcuts").checked = true;
  setRows("stock", []);
  setRows("items", []);
  applySettings(lastSettings());
  undo = null;
  tableNote("", false);
  problems = [];
  showProblems();
  dirty = false;
}

// "New cut list": an empty form, the settings last used; a form with changes that were not run
// is emptied only when the planner says so. Whether it was emptied.
export function newOrder() {
  if (dirty && !window.confirm(w.confirmNew)) return false;
  emptyForm();
  return true;
}

// The form filled with an earlier run's order: its name, its tables (a row per label of a
// length), its unit, decimal mark and settings, as it was written.
export function fillOrder(run, order) {
  byId("title").value = run.title || "";
  applySettings({
    unit: order.unit || "mm",
    decimal_mark: order.decimal_mark || "point",
    cut_loss: order.cut_loss !== undefined ? order.cut_loss : String(run.cut_loss),
    threshold: order.threshold !== undefined ? order.threshold : String(run.threshold),
    budget: String(run.budget),
    programs: run.programs.map((p) => p.program).join(","),
  });
  setRows("stock", order.stock);
  setRows("items", order.items);
  undo = null;
  tableNote("", false);
  dirty = false;
  scheduleCheck();
}

export function fillPrograms(info) {
  const select = byId("programs");
  if (select.options.length) return;
  const choices = [info.default_programs].concat(info.programs.map((p) => [p]));
  for (const c of choices) if (c.length) select.append(el("option", { value: c.join(",") }, w.programsLabel(c)));
  const s = lastSettings();
  if ([...select.options].some((o) => o.value === s.programs)) select.value = s.programs;
}

async function sendOrder() {
  clearTimeout(checkTimer);
  await checkOrder();
  const list = byId("order-problems");
  if (problems.length) {
    clear(list);
    for (const p of problems.slice(0, 12)) list.append(el("li", {}, p.text));
    return;
  }
  const button = byId("run");
  button.disabled = true;
  try {
    const order = orderBody();
    const r = await runs.add(order);
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settingsOf()));
    dirty = false;
    onSent(r.id, r.notes || []);
  } catch (e) {
    if (shownHere(e)) {
      clear(list);
      list.append(el("li", {}, e.message));
    }
  } finally {
    button.disabled = false;
  }
}

export function initOrder(hooks) {
  onSent = hooks.sent;
  setRows("stock", []);
  setRows("items", []);
  applySettings(lastSettings());
  byId("stock-add").addEventListener("click", () => { addRow("stock"); numberRows(); });
  byId("items-add").addEventListener("click", () => { addRow("items"); numberRows(); });
  for (const kind of Object.keys(tables)) {
    const input = byId(kind + "-file");
    input.addEventListener("change", () => {
      const file = input.files[0];
      if (!file) return;
      file.text().then((text) => putRows(kind, text, file.name, 0)).finally(() => { input.value = ""; });
    });
  }
  byId("paste-stock").addEventListener("click", () => putRows("stock", byId("paste").value, "Pasted rows", 0));
  byId("paste-items").addEventListener("click", () => putRows("items", byId("paste").value, "Pasted rows", 0));
  byId("table-undo").addEventListener("click", undoPaste);
  for (const id of ["title", "cut_loss", "threshold", "budget", "material", "min_offcut"]) byId(id).addEventListener("input", changed);
  byId("use_offcuts").addEventListener("change", changed);
  for (const id of ["unit", "decimal_mark", "programs"]) byId(id).addEventListener("change", () => { showUnit(); changed(); });
  byId("run").addEventListener("click", sendOrder);
}
