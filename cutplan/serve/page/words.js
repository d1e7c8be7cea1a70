// The planner's words, in one place for every view: the units, numbers as a planner reads them
// (lengths in the order's unit and precision, thousands set apart by a thin space, which the
// tables read back, the order's decimal mark), and the sentences the page says. The server sends
// lengths in whole steps of the order's scale; they are written here exactly, never rounded.

const THIN = "\u2009";  // between thousands, from five digits up

export const UNIT_NAMES = { mm: "mm", cm: "cm", m: "m", in: "in" };
export const UNIT_WORDS = { mm: "mm", cm: "cm", m: "m", in: "inches" };  // in a sentence

// How a run writes its lengths, from its detail: the unit, the step (num / den units), the
// decimal mark, fractions of an inch. A run of an older server: millimetres, step 1.
export function unitsOf(run) {
  return {
    unit: (run && run.unit) || "mm",
    num: BigInt((run && run.step_num) || 1),
    den: BigInt((run && run.step_den) || 1),
    comma: !!(run && run.decimal_comma),
    fractions: !!(run && run.fractions),
  };
}

function grouped(digits) {
  if (digits.length < 5) return digits;
  let out = "";
  for (let k = 0; k < digits.length; k++) {
    if (k > 0 && (digits.length - k) % 3 === 0) out += THIN;
    out += digits[k];
  }
  return out;
}

function gcd(a, b) {
  while (b !== 0n) [a, b] = [b, a % b];
  return a;
}

// A whole number: "12 345", "615".
export function count(n) {
  const v = Number(n);
  return (v < 0 ? "-" : "") + grouped(String(Math.abs(v)));
}

// A number of steps in the order's unit and precision, without the unit: "1 215.5" (a thin space),
// "1215,5", "47 1/2", "3/8"; decimals that are 0 left off.
export function length(steps, u) {
  const v = BigInt(steps);
  const negative = v < 0n;
  const num = (negative ? -v : v) * u.num;
  const den = u.den;
  const sign = negative && num !== 0n ? "-" : "";
  let twos = 0, fives = 0;
  for (let d = den; d % 2n === 0n; d /= 2n) twos++;
  for (let d = den; d % 5n === 0n; d /= 5n) fives++;
  if (u.fractions && fives === 0) {
    const whole = num / den;
    let part = num % den, of = den;
    if (part === 0n) return sign + grouped(whole.toString());
    const g = gcd(part, of);
    part /= g;
    of /= g;
    const fraction = part + "/" + of;
    return sign + (whole === 0n ? fraction : grouped(whole.toString()) + " " + fraction);
  }
  const d = Math.max(twos, fives);
  const tenD = 10n ** BigInt(d);
  const scaled = num * (tenD / den);
  const part = d === 0 ? "" : (scaled % tenD).toString().padStart(d, "0").replace(/0+$/, "");
  return sign + grouped((scaled / tenD).toString()) + (part ? (u.comma ? "," : ".") + part : "");
}

// The same with its unit: "84 000 mm", "47 1/2 in".
export function lengthWithUnit(steps, u) {
  return length(steps, u) + " " + UNIT_NAMES[u.unit];
}

function decimal(text, u) {
  return u.comma ? text.replace(".", ",") : text;
}

// "6.25 %", "6,25 %".
export function percent(v, u) {
  return decimal((Math.round(v * 100) / 100).toFixed(2), u) + " %";
}

// "0.1 s".
export function seconds(s, u) {
  return decimal(Number(s).toFixed(1), u) + " s";
}

export function plural(n, one, many) {
  return count(n) + " " + (Number(n) === 1 ? one : many);
}

export const pieces = (n) => plural(n, "piece", "pieces");

function clock(s) {
  const t = Math.max(0, Math.round(s));
  const m = Math.floor(t / 60);
  return m >= 60
    ? Math.floor(m / 60) + ":" + String(m % 60).padStart(2, "0") + ":" + String(t % 60).padStart(2, "0")
    : m + ":" + String(t % 60).padStart(2, "0");
}

export function when(epoch) {
  if (!epoch) return "";
  const d = new Date(epoch * 1000);
  return d.toLocaleDateString(undefined, { day: "numeric", month: "short" }) + " " +
    d.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}

export function day(epoch) {
  return new Date(epoch * 1000).toLocaleDateString(undefined, { day: "numeric", month: "long", year: "numeric" });
}

function ordinal(k) {
  return k + (k % 10 === 1 && k % 100 !== 11 ? "st" : k % 10 === 2 && k % 100 !== 12 ? "nd"
    : k % 10 === 3 && k % 100 !== 13 ? "rd" : "th");
}

// An item length with its label: "1215.5 (Frame, top)".
export function item(steps, label, u) {
  return length(steps, u) + (label ? " (" + label + ")" : "");
}

// Pieces of a kind: "1215.5 (Frame, top) × 4".
export function itemCount(p, u) {
  return item(p.length, p.label, u) + (p.count > 1 ? " × " + count(p.count) : "");
}

// ---- the run list and a run's programs ----

// The word of a run's state in the list; a finished run whose plan leaves pieces uncut says so.
export function runStatus(run) {
  if (run.status === "queued") return "waiting";
  if (run.status === "done" && run.plan === "incomplete") return "incomplete";
  if (run.status === "done" && run.plan === "invalid") return "invalid";
  return run.status;
}

export function programState(p) {
  if (p.status === "queued") return "waiting, " + ordinal(p.queue_position) + " in the queue";
  if (p.stopped_early) return p.status === "cancelled" ? "not run" : "stopped: another plan is optimal";
  return p.status;
}

export function programsLabel(list) {
  return list.length > 1 ? list.join(" and ") + ", the better plan" : list[0];
}

// ---- a run's result ----

export const words = {
  offcut: "offcut",
  scrap: "scrap",
  noPlan: "This run has no plan.",
  stopFirst: "Stop the run before deleting it.",
  stopAtOnce: "Stop at once, without a plan",
  stop: "Stop",
};

export function improving(running) {
  return "Still improving: " + running.join(" and ") + (running.length > 1 ? " are" : " is") +
    " still searching. This is the plan of the first program to finish; the page switches to the better plan when the run ends.";
}

export function madeBy(program, plans) {
  return "The plan of " + program + (plans > 1 ? ", the better of " + plans + " programs." : ".");
}

export function earlyEnd(elapsed, u) {
  return "Optimal: at the proven bound, finished in " + seconds(elapsed, u);
}

export function elapsedText(run, u) {
  if (!(run.elapsed_seconds > 0)) return "";
  const how = run.status === "stopped" ? ", stopped" : run.ended_early ? ", ended at the proven bound" : "";
  const t = run.elapsed_seconds < 60 ? seconds(run.elapsed_seconds, u) : clock(run.elapsed_seconds);
  return "Elapsed " + t + how;
}

// How far the proof of the bound has come: the simple bounds stand in while it goes on.
export function boundNote(stage) {
  if (stage === "proving") return "The simple bound; the proven bound is being worked out.";
  if (stage === "stopped") return "The proof was stopped early: the bound may be weaker than it could be.";
  return "";
}

// Why a finite stock length has fewer pieces available than its line entered.
export function available(s) {
  if (s.available === null || s.available === undefined) return "unlimited";
  if (s.entered === null || s.entered === undefined || s.entered === s.available) return count(s.available);
  return count(s.available) + " (" + count(s.entered) + " entered, " + count(s.available) + " needed at most)";
}

// ---- the order form ----

export const confirmNew = "The cut list has changes that were not run. Empty it for a new one?";

export function confirmDelete(title) {
  return "Delete the run “" + title + "”? Its plan and its files are removed for good.";
}

// What a paste or a loaded file did to a table, for the note under the tables.
export function pasteNote(source, table, rows, from, before) {
  const n = plural(rows, "row", "rows");
  if (from === 0)
    return source + ": " + n + " put into " + table +
      (before > 0 ? ", in place of its " + plural(before, "row", "rows") : "") + ".";
  const over = Math.min(rows, Math.max(0, before - from));
  const added = rows - over;
  const parts = [];
  if (over > 0) parts.push(over === 1 ? "row " + (from + 1) + " written over"
    : "rows " + (from + 1) + "–" + (from + over) + " written over");
  if (added > 0) parts.push(plural(added, "row", "rows") + " added");
  return source + ": " + n + " put into " + table + " from row " + (from + 1) + " (" + parts.join(", ") + ").";
}

export function undoNote(table) {
  return table + " is back as it was.";
}
