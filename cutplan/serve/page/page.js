// The page of cutplan serve: the cut list typed, pasted or loaded into two tables and checked as
// it is typed, sent to the server, its run followed until the plan comes back, and every run of
// the data folder listed. Everything it shows comes from the server's JSON API; the token that
// opens the API arrives once in the address's fragment and is kept in this origin's storage.
"use strict";

const TOKEN_KEY = "cutplan-token";
const MAX_INT = 2147483647;

// ---- the token and the API ----

// The address printed at start ends in #token=...; the fragment never reaches a server, and
// once kept it leaves the address bar, so that it shows in no screenshot or bookmark.
function takeToken() {
  const m = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash);
  if (m) {
    localStorage.setItem(TOKEN_KEY, m[1]);
    history.replaceState(null, "", location.pathname + location.search);
  }
  return localStorage.getItem(TOKEN_KEY) || "";
}

let token = "";

class ApiError extends Error {
  constructor(status, message, body) {
    super(message);
    this.status = status;
    this.body = body || {};
  }
}

function showNoToken(stale) {
  document.getElementById("no-token-why").textContent = stale
    ? "Its key is not the one the server now expects (the server was started again, or the page comes from another one)."
    : "It was opened without its key.";
  document.getElementById("no-token").hidden = false;
}

function showTrouble(text) {
  const t = document.getElementById("trouble");
  t.textContent = text;
  t.hidden = !text;
}

async function api(method, path, body, as) {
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

// ---- small helpers ----

function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (k === "class") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

function clear(node) {
  while (node.firstChild) node.firstChild.remove();
}

// Rebuilds a node's content only when what it shows has changed, so that the polling never
// swaps a button away under a click.
function redraw(node, key, build) {
  if (node.dataset.key === key) return;
  node.dataset.key = key;
  clear(node);
  build(node);
}

// Numbers as the report and the diagram write them: all digits, no separators.
function n(v) {
  return String(v);
}
function pieces(count) {
  return n(count) + (count === 1 ? " piece" : " pieces");
}
function pct(v) {
  return (Math.round(v * 100) / 100).toFixed(2) + " %";
}
function clock(seconds) {
  const s = Math.max(0, Math.round(seconds));
  const m = Math.floor(s / 60);
  return m >= 60
    ? Math.floor(m / 60) + ":" + String(m % 60).padStart(2, "0") + ":" + String(s % 60).padStart(2, "0")
    : m + ":" + String(s % 60).padStart(2, "0");
}
function when(epoch) {
  if (!epoch) return "";
  const d = new Date(epoch * 1000);
  return d.toLocaleDateString(undefined, { day: "numeric", month: "short" }) + " " +
    d.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}
function ordinal(k) {
  return k + (k % 10 === 1 && k % 100 !== 11 ? "st" : k % 10 === 2 && k % 100 !== 12 ? "nd"
    : k % 10 === 3 && k % 100 !== 13 ? "rd" : "th");
}

// ---- the cut list: two tables, checked as typed ----

// The rules of the import, for the cells as they are typed; the server checks them again.
function wholeNumber(text, what) {
  const t = text.trim();
  if (t === "") return { problem: "no " + what };
  if (!/^[+-]?\d+$/.test(t)) return { problem: what + ' "' + t + '" is not a whole number' };
  const v = Number(t);
  if (v < -MAX_INT - 1 || v > MAX_INT) return { problem: what + " " + t + " is beyond 32 bits (-2147483648 to 2147483647)" };
  return { value: v };
}

const checks = {
  length(text) {
    const r = wholeNumber(text, "length");
    if (r.problem) return r.problem;
    return r.value <= 0 ? "length " + r.value + ": a length must be above 0" : "";
  },
  stockQuantity(text) {
    const t = text.trim();
    if (t === "" || t.toLowerCase() === "unlimited") return "";
    const r = wholeNumber(t, "quantity");
    if (r.problem) return r.problem + ' (an empty quantity, -1 or "unlimited" means unlimited supply)';
    return r.value < -1 ? "quantity " + r.value + " is negative" : "";
  },
  itemQuantity(text) {
    const r = wholeNumber(text, "quantity");
    if (r.problem) return r.problem;
    return r.value < 0 ? "quantity " + r.value + " is negative" : "";
  },
  setting(text, what) {
    const r = wholeNumber(text, what);
    if (r.problem) return r.problem;
    return r.value < 0 ? what + " " + r.value + " is negative" : "";
  },
};

const tables = {
  stock: {
    name: "Stock",
    body: () => document.querySelector("#stock-table tbody"),
    columns: [
      { key: "length", label: "length", check: checks.length, placeholder: "6000" },
      { key: "quantity", label: "quantity", check: checks.stockQuantity, placeholder: "unlimited" },
    ],
  },
  items: {
    name: "Items",
    body: () => document.querySelector("#items-table tbody"),
    columns: [
      { key: "length", label: "length", check: checks.length, placeholder: "" },
      { key: "quantity", label: "quantity", check: checks.itemQuantity, placeholder: "" },
      { key: "label", label: "label", check: () => "", placeholder: "" },
    ],
  },
};

function addRow(kind, cells, before) {
  const t = tables[kind];
  const tr = el("tr");
  tr.append(el("td", { class: "num" }));
  for (const c of t.columns) {
    const input = el("input", {
      type: "text", "data-key": c.key, placeholder: c.placeholder,
      inputmode: c.key === "label" ? "text" : "numeric", autocomplete: "off",
      "aria-label": t.name + " " + c.label,
    });
    input.value = (cells && cells[c.key]) || "";
    input.addEventListener("input", checkOrder);
    input.addEventListener("paste", (e) => pasteIntoTable(e, kind, tr));
    tr.append(el("td", {}, input));
  }
  tr.append(el("td", {}, el("button", {
    type: "button", class: "remove", title: "Remove this row", "aria-label": "Remove this row",
    onclick: () => { tr.remove(); if (!t.body().rows.length) addRow(kind); numberRows(); checkOrder(); },
  }, "\u00d7")));
  t.body().insertBefore(tr, before || null);
  return tr;
}

function numberRows() {
  for (const kind of Object.keys(tables))
    [...tables[kind].body().rows].forEach((tr, k) => { tr.cells[0].textContent = k + 1; });
}

function rowsOf(kind) {
  return [...tables[kind].body().rows].map((tr) => {
    const row = {};
    for (const input of tr.querySelectorAll("input")) row[input.dataset.key] = input.value;
    return row;
  });
}

function blankRow(row) {
  return Object.values(row).every((v) => v.trim() === "");
}

function setRows(kind, rows, from) {
  const body = tables[kind].body();
  const at = from ? [...body.rows].indexOf(from) : 0;
  const keep = [...body.rows].slice(0, Math.max(at, 0));
  const after = from ? [...body.rows].slice(at + 1).filter((tr) => {
    return [...tr.querySelectorAll("input")].some((i) => i.value.trim() !== "");
  }) : [];
  clear(body);
  for (const tr of keep) body.append(tr);
  for (const r of rows) addRow(kind, r);
  for (const tr of after) body.append(tr);
  if (!body.rows.length) addRow(kind);
  numberRows();
  checkOrder();
}

// Checks every cell and field, marks the wrong ones and lists what is wrong, naming the table,
// the row and the column as the server does. Blank rows are left out of the order.
function checkOrder() {
  const problems = [];
  for (const kind of Object.keys(tables)) {
    const t = tables[kind];
    let filled = 0;
    [...t.body().rows].forEach((tr, k) => {
      const inputs = [...tr.querySelectorAll("input")];
      const blank = inputs.every((i) => i.value.trim() === "");
      if (!blank) filled++;
      t.columns.forEach((c, j) => {
        const why = blank ? "" : c.check(inputs[j].value);
        inputs[j].classList.toggle("bad", !!why);
        inputs[j].title = why;
        if (why) problems.push(t.name + ", row " + (k + 1) + ", " + c.label + ": " + why);
      });
    });
    if (!filled) problems.push(t.name + ": the table holds no " + (kind === "stock" ? "stock length" : "item"));
  }
  for (const [id, what] of [["cut_loss", "cut loss"], ["threshold", "threshold"], ["budget", "budget"]]) {
    const input = document.getElementById(id);
    const why = checks.setting(input.value, what);
    input.classList.toggle("bad", !!why);
    input.title = why;
    if (why) problems.push(why);
  }
  const list = document.getElementById("order-problems");
  clear(list);
  // The empty tables of a new cut list are not yet a mistake worth a red line.
  const started = rowsOf("stock").some((r) => !blankRow(r)) || rowsOf("items").some((r) => !blankRow(r));
  if (started) for (const p of problems.slice(0, 12)) list.append(el("li", {}, p));
  if (started && problems.length > 12) list.append(el("li", {}, "and " + (problems.length - 12) + " more"));
  return problems;
}

function tableNote(text) {
  document.getElementById("table-note").textContent = text;
}

// Table text (pasted, or a file) is split into cells by the server's own CSV reader.
async function loadTable(kind, text, source, from) {
  try {
    const r = await api("POST", "/api/tables", { table: kind, text });
    setRows(kind, r.rows, from);
    tableNote(source + ": " + r.rows.length + (r.rows.length === 1 ? " row" : " rows") + " put into " + tables[kind].name + ".");
    return true;
  } catch (e) {
    if (e.status !== 403 && e.status !== 0) tableNote(source + (e.body.line ? ", line " + e.body.line : "") + ": " + e.message);
    return false;
  }
}

// Cells copied from a spreadsheet and pasted into a cell fill the table from that row on.
function pasteIntoTable(e, kind, tr) {
  const text = (e.clipboardData || window.clipboardData).getData("text");
  if (!/[\t\n]/.test(text.replace(/\r?\n$/, ""))) return;
  e.preventDefault();
  loadTable(kind, text, "Pasted rows", tr);
}

function orderBody() {
  const programs = document.getElementById("programs").value.split(",");
  return {
    title: document.getElementById("title").value.trim(),
    stock: rowsOf("stock").filter((r) => !blankRow(r)),
    items: rowsOf("items").filter((r) => !blankRow(r)),
    cut_loss: document.getElementById("cut_loss").value,
    threshold: document.getElementById("threshold").value,
    budget: document.getElementById("budget").value,
    programs,
  };
}

async function sendOrder() {
  const problems = checkOrder();
  const list = document.getElementById("order-problems");
  if (problems.length) {
    clear(list);
    for (const p of problems.slice(0, 12)) list.append(el("li", {}, p));
    return;
  }
  const button = document.getElementById("run");
  button.disabled = true;
  try {
    const r = await api("POST", "/api/runs", orderBody());
    await refreshRuns();
    openRun(r.id, r.notes || []);
  } catch (e) {
    if (e.status !== 403 && e.status !== 0) {
      clear(list);
      list.append(el("li", {}, e.message));
    }
  } finally {
    button.disabled = false;
  }
}

// ---- the runs ----

let runs = [];
let serverInfo = { programs: [], default_programs: [], jobs: 1 };
let current = null;     // the id of the open run
let currentRun = null;  // its last state from the server
let shownResult = "";   // the run and status whose result is on the page
let shownNotes = [];
let timer = null;

function programsLabel(list) {
  return list.length > 1 ? list.join(" and ") + ", the better plan" : list[0];
}

function fillPrograms() {
  const select = document.getElementById("programs");
  if (select.options.length) return;
  const choices = [serverInfo.default_programs].concat(serverInfo.programs.map((p) => [p]));
  for (const c of choices) if (c.length) select.append(el("option", { value: c.join(",") }, programsLabel(c)));
}

async function refreshRuns() {
  const r = await api("GET", "/api/runs");
  runs = r.runs;
  serverInfo = r;
  fillPrograms();
  document.getElementById("no-runs").hidden = runs.length > 0;
  drawRunsList();
  const q = r.queue || {};
  document.getElementById("queue-note").textContent =
    (q.running || 0) + " of " + r.jobs + " running" + (q.waiting ? ", " + q.waiting + " waiting" : "");
  return r;
}

function drawRunsList() {
  const shown = runs.map((run) => [run.id, run.title, run.status, run.pieces, run.programs.map((p) => p.program)]);
  redraw(document.getElementById("runs-list"), JSON.stringify([current, shown]), (list) => {
    for (const run of runs.slice().reverse()) {
      const line = [when(run.created), run.programs.map((p) => p.program).join(", ")];
      if (run.pieces !== undefined && run.pieces !== null) line.push(pieces(run.pieces));
      const b = el("button", { type: "button", class: run.id === current ? "current" : "", "data-run": run.id, onclick: () => openRun(run.id) },
        el("span", { class: "run-name" }, run.title || run.id),
        el("span", { class: "run-line" }, el("span", { class: "status " + run.status }, statusWord(run)), " ", line.filter(Boolean).join(" · ")));
      list.append(el("li", {}, b));
    }
  });
}

function statusWord(run) {
  return run.status === "queued" ? "waiting" : run.status;
}

function showOrder() {
  current = null;
  currentRun = null;
  document.getElementById("order").hidden = false;
  document.getElementById("run-view").hidden = true;
  document.title = "cutplan";
  drawRunsList();
  schedule();
}

function openRun(id, notes) {
  current = id;
  currentRun = null;
  shownResult = "";
  shownNotes = notes || [];
  document.getElementById("order").hidden = true;
  document.getElementById("run-view").hidden = false;
  document.getElementById("result").hidden = true;
  for (const box of ["run-messages", "progress-rows"]) redraw(document.getElementById(box), "", () => {});
  document.getElementById("run-title").textContent = "";
  document.getElementById("run-facts").textContent = "";
  drawRunsList();
  refreshRun();
}

const active = (s) => s === "queued" || s === "running";

async function refreshRun() {
  if (!current) return;
  const id = current;
  let run;
  try {
    run = await api("GET", "/api/runs/" + encodeURIComponent(id));
  } catch (e) {
    if (e.status === 404) showOrder();
    return;
  }
  if (id !== current) return;
  currentRun = run;
  drawRun(run);
  schedule();
}

function drawRun(run) {
  document.getElementById("run-title").textContent = run.title || run.id;
  document.title = (run.title || run.id) + " · cutplan";
  // A run whose state could not be read has no facts to show, and no order to copy.
  const unread = run.status === "damaged" && !run.programs.length;
  const facts = unread ? [] : [run.id, "created " + when(run.created), "cut loss " + n(run.cut_loss),
    "leftover threshold " + n(run.threshold), "budget " + n(run.budget) + " s"];
  document.getElementById("run-facts").textContent = facts.join(" · ");
  document.getElementById("reuse").hidden = run.status === "damaged";

  // The rows are made when a program's state changes; the bars and times move in place.
  const rows = document.getElementById("progress-rows");
  const shape = JSON.stringify([run.id, run.programs.map((p) => [p.program, p.status, p.queue_position])]);
  redraw(rows, shape, () => {
    for (const p of run.programs) {
      const cells = [el("td", { class: "program" }, p.program),
        el("td", {}, el("div", { class: "bar", role: "progressbar", "aria-valuemin": "0", "aria-valuemax": String(run.budget) }, el("div"))),
        el("td", { class: "quiet cpu" }),
        el("td", {}, el("span", { class: "status " + p.status }, programStateText(p)))];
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
      : p.cpu_seconds.toFixed(1) + " s of " + n(run.budget) + " s";
  });
  document.getElementById("elapsed").textContent =
    run.elapsed_seconds > 0 ? "Elapsed " + clock(run.elapsed_seconds) : "";
  const stop = document.getElementById("stop");
  stop.hidden = !active(run.status);
  stop.textContent = run.stops > 0 ? "Stop at once, without a plan" : "Stop";

  const noPlan = !active(run.status) && !(run.result && run.result.final);
  redraw(document.getElementById("run-messages"), JSON.stringify([shownNotes, run.messages, noPlan]), (list) => {
    for (const note of shownNotes) list.append(el("li", { class: "quiet" }, note));
    for (const m of run.messages || []) list.append(el("li", {}, m));
    if (noPlan) list.append(el("li", { class: "verdict bad" }, "This run has no plan."));
  });

  const key = run.id + " " + run.status + " " + (run.result ? run.result.program + " " + run.result.bound : "");
  if (key !== shownResult) {
    shownResult = key;
    drawResult(run);
  }
}

function programStateText(p) {
  if (p.status === "queued") return "waiting, " + ordinal(p.queue_position) + " in the queue";
  return p.status;
}

function drawResult(run) {
  const box = document.getElementById("result");
  const r = run.result && run.result.final ? run.result : null;
  if (!r) {
    box.hidden = true;
    return;
  }
  const rep = r.report;
  box.hidden = false;
  const verdict = document.getElementById("verdict");
  if (rep.valid && rep.complete) {
    verdict.textContent = "Valid and complete: " + pieces(rep.pieces) + ", " + n(rep.stock_length) + " in stock length";
    verdict.className = "verdict good";
  } else {
    verdict.textContent = (rep.valid ? "Incomplete: " + n(rep.unplaced) + " item pieces not cut" : "Not valid: " + rep.violations.length + " violations");
    verdict.className = "verdict bad";
  }
  document.getElementById("made-by").textContent =
    "The plan of " + r.program + (run.programs.length > 1 ? ", the better of " + run.programs.length + " programs." : ".");
  const others = document.getElementById("others");
  clear(others);
  for (const o of r.others || []) others.append(el("li", { "data-program": o.program }, o.text));

  const totals = document.querySelector("#totals tbody");
  clear(totals);
  const line = (name, ...vals) => totals.append(el("tr", {}, el("th", {}, name), ...vals.map((v) => el("td", { class: "n" }, v))));
  line("Stock pieces", n(rep.pieces));
  line("Stock length", n(rep.stock_length));
  line("Items cut", n(rep.item_pieces) + " of " + n(rep.item_pieces_wanted), n(rep.item_length) + " in length");
  line("Cut loss", n(rep.cut_loss_total));
  line("Leftover", n(rep.leftover), pct(rep.waste_percent) + " of the stock");
  line("Utilisation", pct(rep.utilisation_percent));
  line("Bad leftovers", pieces(rep.bad_leftovers.count), n(rep.bad_leftovers.total) + " in all");
  line("Usable leftovers", pieces(rep.good_leftovers.count), n(rep.good_leftovers.total) + " in all");
  line("Lower bound", ...boundText(rep));
  const note = boundNote(r.bound);
  if (note) totals.append(el("tr", {}, el("th", {}), el("td", { colspan: "2", class: "quiet" }, note)));
  for (const v of rep.violations) totals.append(el("tr", {}, el("th", {}, "Violation"), el("td", { colspan: "2" }, v)));

  const stock = document.querySelector("#stock-use tbody");
  clear(stock);
  for (const s of rep.stock)
    stock.append(el("tr", {}, el("td", {}, n(s.length)), el("td", {}, n(s.used)),
      el("td", {}, s.available === null ? "unlimited" : n(s.available)), el("td", {}, n(s.total_length))));

  const list = document.querySelector("#cutting-list tbody");
  clear(list);
  for (const g of r.cutting_list)
    list.append(el("tr", {}, el("td", { class: "n" }, n(g.count)), el("td", { class: "n" }, n(g.stock_length)),
      el("td", { class: "n" + (g.bad ? " bad" : "") }, n(g.leftover) + (g.bad ? " bad" : "")), el("td", {}, g.items)));
  drawDiagram(run.id);
}

// The report's bound as it stands in its JSON: in pieces and in stock length where it has them.
function boundText(rep) {
  const parts = [];
  if (rep.lower_bound_pieces !== null && rep.lower_bound_pieces !== undefined)
    parts.push(n(rep.lower_bound_pieces) + " pieces" + (rep.gap_pieces !== null && rep.gap_pieces !== undefined ? ", this plan +" + n(rep.gap_pieces) : ""));
  if (rep.lower_bound_stock_length !== null && rep.lower_bound_stock_length !== undefined)
    parts.push(n(rep.lower_bound_stock_length) + " in stock length" + (rep.gap_stock_length !== null && rep.gap_stock_length !== undefined ? ", this plan +" + n(rep.gap_stock_length) : ""));
  if (rep.infeasible) parts.push("no complete plan exists" + (rep.reason ? ": " + rep.reason : ""));
  return parts.length ? parts : ["none"];
}

// How far the proof of the bound has come: the simple bounds stand in while it goes on.
function boundNote(stage) {
  if (stage === "proving") return "The simple bound; the proven bound is being worked out.";
  if (stage === "stopped") return "The proof was stopped early: the bound may be weaker than it could be.";
  return "";
}

async function drawDiagram(id) {
  const box = document.getElementById("diagram");
  clear(box);
  try {
    const text = await api("GET", "/api/runs/" + encodeURIComponent(id) + "/files/svg", undefined, "text");
    if (id !== current) return;
    const doc = new DOMParser().parseFromString(text, "image/svg+xml");
    const svg = doc.documentElement;
    if (svg.nodeName !== "svg") return;
    clear(box);
    box.append(document.importNode(svg, true));
  } catch (e) { /* the result above still stands */ }
}

async function stopRun() {
  if (!current) return;
  try {
    await api("POST", "/api/runs/" + encodeURIComponent(current) + "/stop", {});
  } catch (e) { return; }
  refreshRun();
  refreshRuns();
}

async function cancelProgram(id, program) {
  try {
    await api("POST", "/api/runs/" + encodeURIComponent(id) + "/cancel", { program });
  } catch (e) { return; }
  refreshRun();
  refreshRuns();
}

const fileNames = {
  task: (run) => run.task + ".in",
  result: (run) => run.result.program + "_" + run.task + ".out",
  csv: (run) => run.id + "-cutting-list.csv",
  svg: (run) => run.id + "-plan.svg",
  json: (run) => run.id + "-report.json",
};

// A download is fetched with the token and saved from a blob: a plain link could not carry it.
async function download(kind) {
  if (!currentRun) return;
  const run = currentRun;
  try {
    const blob = await api("GET", "/api/runs/" + encodeURIComponent(run.id) + "/files/" + kind, undefined, "blob");
    const url = URL.createObjectURL(blob);
    const a = el("a", { href: url, download: fileNames[kind](run) });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  } catch (e) {
    if (e.status !== 403 && e.status !== 0) showTrouble("The download failed: " + e.message);
  }
}

async function reuseOrder() {
  const run = currentRun;
  if (!run) return;
  let order;
  try {
    order = await api("GET", "/api/runs/" + encodeURIComponent(run.id) + "/order");
  } catch (e) { return; }
  document.getElementById("title").value = run.title;
  document.getElementById("cut_loss").value = run.cut_loss;
  document.getElementById("threshold").value = run.threshold;
  document.getElementById("budget").value = run.budget;
  const select = document.getElementById("programs");
  const wanted = run.programs.map((p) => p.program).join(",");
  if ([...select.options].some((o) => o.value === wanted)) select.value = wanted;
  setRows("stock", order.stock);
  setRows("items", order.items);
  showOrder();
}

// Polls fast while the open run moves, slowly otherwise (the list shows other runs' changes).
function schedule() {
  clearTimeout(timer);
  const moving = currentRun && (active(currentRun.status) ||
    (currentRun.result && currentRun.result.bound === "proving"));
  const anyMoving = runs.some((r) => active(r.status));
  timer = setTimeout(tick, moving ? 500 : anyMoving ? 1000 : 3000);
}

async function tick() {
  try {
    await refreshRuns();
    if (current) await refreshRun();
  } catch (e) { /* the banner says what is wrong */ }
  schedule();
}

function start() {
  token = takeToken();
  addRow("stock");
  addRow("items");
  numberRows();
  document.getElementById("stock-add").addEventListener("click", () => { addRow("stock"); numberRows(); });
  document.getElementById("items-add").addEventListener("click", () => { addRow("items"); numberRows(); });
  for (const kind of Object.keys(tables)) {
    const input = document.getElementById(kind + "-file");
    input.addEventListener("change", () => {
      const file = input.files[0];
      if (!file) return;
      file.text().then((text) => loadTable(kind, text, file.name)).finally(() => { input.value = ""; });
    });
  }
  document.getElementById("paste-stock").addEventListener("click", () => loadTable("stock", document.getElementById("paste").value, "Pasted rows"));
  document.getElementById("paste-items").addEventListener("click", () => loadTable("items", document.getElementById("paste").value, "Pasted rows"));
  for (const id of ["cut_loss", "threshold", "budget"]) document.getElementById(id).addEventListener("input", checkOrder);
  document.getElementById("run").addEventListener("click", sendOrder);
  document.getElementById("new-order").addEventListener("click", showOrder);
  document.getElementById("stop").addEventListener("click", stopRun);
  document.getElementById("reuse").addEventListener("click", reuseOrder);
  document.getElementById("print").addEventListener("click", () => window.print());
  for (const b of document.querySelectorAll(".downloads button")) b.addEventListener("click", () => download(b.dataset.file));
  // The printed address opened over this page only changes the fragment: no new page loads.
  window.addEventListener("hashchange", () => {
    const fresh = takeToken();
    if (!fresh || fresh === token) return;
    token = fresh;
    document.getElementById("no-token").hidden = true;
    tick();
  });
  if (!token) {
    showNoToken(false);
    return;
  }
  tick();
}

document.addEventListener("DOMContentLoaded", start);
