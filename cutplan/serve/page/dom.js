// Small helpers every view builds its part of the page with: an element with attributes and
// children, a node emptied, and a node rebuilt only when what it shows has changed.

export function el(tag, attrs, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === "class") e.className = v;
    else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else e.setAttribute(k, v === true ? "" : v);
  }
  for (const c of children) if (c !== null && c !== undefined && c !== false) e.append(c);
  return e;
}

export function clear(node) {
  while (node.firstChild) node.firstChild.remove();
}

// Rebuilds a node's content only when what it shows has changed, so that the polling never
// swaps a button away under a click.
export function redraw(node, key, build) {
  if (node.dataset.key === key) return;
  node.dataset.key = key;
  clear(node);
  build(node);
}

export const byId = (id) => document.getElementById(id);

// A text whose numbers never break across lines at their thousands' thin spaces: each number in
// a span of its own (class "num"), the words between them free to wrap.
export function unbroken(text) {
  const nodes = [];
  let at = 0;
  // A number: digits, thousands set apart by thin spaces, decimals, or inches and a fraction.
  for (const m of String(text).matchAll(/\d+(?:[\u2009.,]\d+)*(?: \d+\/\d+)?|\d+\/\d+/g)) {
    if (m.index > at) nodes.push(text.slice(at, m.index));
    nodes.push(el("span", { class: "num" }, m[0]));
    at = m.index + m[0].length;
  }
  if (at < text.length) nodes.push(text.slice(at));
  return nodes;
}
