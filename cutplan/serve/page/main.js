// The page of cutplan serve, made of its views: the order form (order.js), the run list
// (runs.js) and a run with its plan (result.js), each calling the server through api.js and
// saying things in the planner's words of words.js. This module starts them, moves between the
// form and a run (the open run's number kept in the address, so that a reload or a link opens
// it again), and polls: fast while the open run moves, slowly otherwise.
import { takeToken, hasToken, showNoToken } from "./api.js";
import { byId } from "./dom.js";
import { initOrder, newOrder, fillOrder, fillPrograms } from "./order.js";
import { initRuns, refreshRuns, markCurrent, runList, serverInfo } from "./runs.js";
import { initResult, showRun, closeRun, refreshRun, moving } from "./result.js";
import { initOffcuts, showStore } from "./offcuts.js";

let current = null;  // the id of the open run
let timer = null;

function showForm() {
  current = null;
  closeRun();
  byId("order").hidden = false;
  byId("run-view").hidden = true;
  byId("store-view").hidden = true;
  document.title = "cutplan";
  history.replaceState(null, "", location.pathname + location.search);
  markCurrent(null);
  schedule();
}

function openRun(id, notes) {
  current = id;
  showRun(id, notes);
  byId("order").hidden = true;
  byId("run-view").hidden = false;
  byId("store-view").hidden = true;
  history.replaceState(null, "", location.pathname + location.search + "#" + id);
  markCurrent(id);
  tick();
}

async function tick() {
  clearTimeout(timer);
  try {
    await refreshRuns();
    fillPrograms(serverInfo());
    if (current && !(await refreshRun())) showForm();  // the run is gone
  } catch (e) { /* the banner says what is wrong */ }
  schedule();
}

function schedule() {
  clearTimeout(timer);
  const anyMoving = runList().some((r) => r.status === "queued" || r.status === "running");
  timer = setTimeout(tick, moving() ? 500 : anyMoving ? 1000 : 3000);
}

// The offcut store's view, in the place of the form or a run.
function openStore() {
  current = null;
  closeRun();
  byId("order").hidden = true;
  byId("run-view").hidden = true;
  byId("store-view").hidden = false;
  document.title = "Offcut store · cutplan";
  history.replaceState(null, "", location.pathname + location.search + "#offcuts");
  markCurrent(null);
  showStore();
}

function start() {
  takeToken();
  initOffcuts({ changed: tick });
  byId("store-open").addEventListener("click", openStore);
  initOrder({ sent: (id, notes) => openRun(id, notes) });
  initRuns({
    open: (id) => openRun(id),
    newOrder: () => { newOrder(); showForm(); },
  });
  initResult({
    changed: tick,
    deleted: () => showForm(),
    reuse: (run, order) => {
      // "Copy into a new cut list" is a new cut list: one with changes asks first.
      if (!newOrder()) return;
      fillOrder(run, order);
      showForm();
    },
  });
  // The printed address opened over this page only changes the fragment: no new page loads.
  window.addEventListener("hashchange", () => {
    if (takeToken()) return tick();
    const wanted = /^#(run-\d{1,12})$/.exec(location.hash);
    if (wanted && wanted[1] !== current) openRun(wanted[1]);
  });
  if (!hasToken()) {
    showNoToken(false);
    return;
  }
  const wanted = /^#(run-\d{1,12})$/.exec(location.hash);
  if (wanted) openRun(wanted[1]);
  else if (location.hash === "#offcuts") { openStore(); tick(); }
  else tick();
}

start();
