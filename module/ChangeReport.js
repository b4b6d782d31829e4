// The change report's page: reads the data block, draws the summary, the treemap
// (squarified, on a canvas), the table (only its visible rows) and, for several hosts,
// the fleet matrix. Plain DOM and canvas code, no library, no request of any kind.
(function () {
  "use strict";
  // The data block is the report's JSON, or for a large report the JSON deflated, as
  // the string "deflate:<base64>".
  var block = JSON.parse(document.getElementById("report-data").textContent);
  if (typeof block !== "string") show(block);
  else inflate(block.slice(8)).then(function (text) { show(JSON.parse(text)); });

  // The text of deflated data given in base64, through the browser's own inflater.
  function inflate(base64) {
    var bytes;
    if (Uint8Array.fromBase64) bytes = Uint8Array.fromBase64(base64);
    else {
      var binary = atob(base64);
      bytes = new Uint8Array(binary.length);
      for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    }
    var stream = new DecompressionStream("deflate-raw"), writer = stream.writable.getWriter();
    writer.write(bytes);
    writer.close();
    var reader = stream.readable.getReader(), parts = [], total = 0;
    function pump() {
      return reader.read().then(function (r) {
        if (!r.done) { parts.push(r.value); total += r.value.length; return pump(); }
        var all = new Uint8Array(total), at = 0;
        parts.forEach(function (part) { all.set(part, at); at += part.length; });
        return new TextDecoder().decode(all);
      });
    }
    return pump();
  }

  function show(D) {
    var L = D.labels, R = D.rows, T = D.tree;
    var N = R.t.length, NODES = T.p.length;
    var hosts = D.hosts || [];
    var nf = new Intl.NumberFormat("de-DE");
    var KINDS = ["new", "missing", "changed", "moved", "flip"];
    var KIND_LABELS = [L["new"], L.missing, L.changed, L.moved, null];
    var css = getComputedStyle(document.documentElement);
    var COLORS = KINDS.map(function (k) { return css.getPropertyValue("--" + k).trim(); });
    var MUTED = css.getPropertyValue("--muted").trim(), MUTED_LINE = css.getPropertyValue("--muted-line").trim();

    function $(id) { return document.getElementById(id); }
    function esc(s) {
      return String(s).replace(/[&<>"]/g, function (c) { return { "&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;" }[c]; });
    }
    function bytes(n) {
      if (n < 1024) return nf.format(n) + " B";
      var units = ["KiB", "MiB", "GiB", "TiB", "PiB"], u = -1;
      do { n /= 1024; u++; } while (n >= 1024 && u < units.length - 1);
      return new Intl.NumberFormat("de-DE", { maximumFractionDigits: n < 10 ? 2 : 1 }).format(n) + " " + units[u];
    }
    function time(s) { return s === null || s === undefined ? "" : new Date(s * 1000).toLocaleString("de-DE"); }
    // A kind's label as the report names it: without the printed list's sign, and in
    // lower case like the others ("+ neu" is "neu", "Verschoben" is "verschoben").
    function plain(text) { text = text.replace(/^[-+*] /, ""); return text.charAt(0).toLowerCase() + text.slice(1); }
    function fmt(text, args) { return text.replace(/\{(\d+)\}/g, function (m, i) { return args[+i]; }); }

    // ---- what each difference is ----
    var flipBit = D.changeNames.indexOf("Kind");
    var kindOf = new Uint8Array(N), isDir = new Uint8Array(N), weight = new Float64Array(N);
    for (var i = 0; i < N; i++) {
      var t = R.t.charCodeAt(i);
      var k = t === 43 ? 0 : t === 45 ? 1 : 2;
      if (R.m[i] >= 0) k = 3;
      else if (flipBit >= 0 && (R.c[i] >> flipBit) & 1) k = 4;
      kindOf[i] = k;
      isDir[i] = t === 43 ? R.ns[i] < 0 : t === 45 ? R.os[i] < 0 : (R.os[i] < 0 && R.ns[i] < 0);
      weight[i] = isDir[i] ? 0 : R.ns[i] >= 0 ? R.ns[i] : R.os[i] >= 0 ? R.os[i] : 0;
    }
    // The kinds of change by bit, in the order the labels name them, others after.
    var known = Object.keys(D.changeLabels);
    var changeOrder = D.changeNames.map(function (v, b) { return b; }).sort(function (a, b) {
      var x = known.indexOf(D.changeNames[a]), y = known.indexOf(D.changeNames[b]);
      return (x < 0 ? 99 : x) - (y < 0 ? 99 : y) || a - b;
    });
    function changeText(i) {
      var parts = [], c = R.c[i];
      for (var o = 0; o < changeOrder.length; o++) {
        var b = changeOrder[o];
        if ((c >> b) & 1) parts.push(D.changeLabels[D.changeNames[b]] || D.changeNames[b]);
      }
      if (R.m[i] >= 0) parts.push((R.t[i] === "+" ? L.from : L.to) + rowPath(R.m[i]));
      return parts.join(", ");
    }

    // ---- the tree: paths, sizes and what lies below each node ----
    var sep = "/";
    for (var r = 0; r < NODES; r++) if (T.p[r] === 0) { sep = T.n[r].charAt(0) === "/" ? "/" : "\\"; break; }
    var nodePath = new Array(NODES), depth = new Int32Array(NODES);
    nodePath[0] = "";
    for (var n = 1; n < NODES; n++) {
      var p = T.p[n];
      depth[n] = depth[p] + 1;
      nodePath[n] = p === 0 ? T.n[n] : (/[\\/]$/.test(nodePath[p]) ? nodePath[p] : nodePath[p] + sep) + T.n[n];
    }
    function rowPath(i) {
      var d = R.d[i], base = nodePath[d];
      return d === 0 ? R.n[i] : (/[\\/]$/.test(base) ? base : base + sep) + R.n[i];
    }
    var dirChildren = [], fileRows = [];
    for (n = 0; n < NODES; n++) { dirChildren.push([]); fileRows.push(null); }
    var dirRowOf = new Int32Array(NODES).fill(-1);
    var nodeOfRow = new Int32Array(N).fill(-1);
    for (n = 1; n < NODES; n++) dirChildren[T.p[n]].push(n);
    var size = new Float64Array(NODES), counts = new Int32Array(NODES * 5);
    for (n = 0; n < NODES; n++) {
      size[n] = T.u[n];
      if (T.r[n] >= 0) dirRowOf[n] = T.r[n];
    }
    // A directory that is a difference itself is drawn by its node.
    var nodeByPath = null;
    for (i = 0; i < N; i++) {
      if (isDir[i]) {
        if (!nodeByPath) { nodeByPath = new Map(); for (n = 1; n < NODES; n++) if (!T.b[n]) nodeByPath.set(T.p[n] + "\u0000" + T.n[n], n); }
        var own = nodeByPath.get(R.d[i] + "\u0000" + R.n[i]);
        if (own !== undefined) { nodeOfRow[i] = own; counts[own * 5 + kindOf[i]]++; continue; }
      }
      var dn = R.d[i];
      (fileRows[dn] || (fileRows[dn] = [])).push(i);
      size[dn] += weight[i];
      counts[dn * 5 + kindOf[i]]++;
    }
    for (n = NODES - 1; n > 0; n--) {
      size[T.p[n]] += size[n];
      for (k = 0; k < 5; k++) counts[T.p[n] * 5 + k] += counts[n * 5 + k];
    }
    function changesBelow(n) { var s = 0; for (var k = 0; k < 5; k++) s += counts[n * 5 + k]; return s; }
    // The kind most of a directory's differences are; on a tie changed before new, missing, moved.
    var KIND_ORDER = [2, 0, 1, 3, 4];
    function mainKind(n) {
      var best = -1, most = 0;
      for (var o = 0; o < 5; o++) { var k = KIND_ORDER[o]; if (counts[n * 5 + k] > most) { most = counts[n * 5 + k]; best = k; } }
      return best;
    }
    // The view starts at the one root when there is one.
    var start = 0;
    if (dirChildren[0].length === 1 && !fileRows[0] && !T.u[0]) start = dirChildren[0][0];

    // ---- summary ----
    function summary() {
      var c = [0, 0, 0, 0, 0], added = 0, removed = 0, changedBytes = 0, perChange = D.changeNames.map(function () { return 0; });
      for (var i = 0; i < N; i++) {
        var k = kindOf[i], t = R.t[i];
        if (k === 3) { if (t === "+") c[3]++; }
        else c[t === "+" ? 0 : t === "-" ? 1 : 2]++;
        if (k !== 3 && !isDir[i]) {
          if (t === "+") added += R.ns[i];
          else if (t === "-") removed += R.os[i];
          else if (R.ns[i] >= 0) changedBytes += R.ns[i];
        }
        for (var b = 0; b < perChange.length; b++) if ((R.c[i] >> b) & 1) perChange[b]++;
      }
      var html = "";
      function tile(id, cls, value, label, text) {
        html += "<div class=\"tile " + cls + "\" id=\"" + id + "\" data-value=\"" + value + "\"><div class=\"n\">" + esc(text) +
          "</div><div class=\"l\">" + esc(label) + "</div></div>";
      }
      tile("count-new", "new", c[0], plain(L["new"]), nf.format(c[0]));
      tile("count-missing", "missing", c[1], plain(L.missing), nf.format(c[1]));
      tile("count-changed", "changed", c[2], plain(L.changed), nf.format(c[2]));
      tile("count-moved", "moved", c[3], plain(L.moved), nf.format(c[3]));
      tile("bytes-added", "", added, L.bytesAdded, bytes(added));
      tile("bytes-removed", "", removed, L.bytesRemoved, bytes(removed));
      tile("bytes-changed", "", changedBytes, L.bytesChanged, bytes(changedBytes));
      html += "<div class=\"facts\">";
      var kinds = "";
      for (var o = 0; o < changeOrder.length; o++) {
        var b = changeOrder[o];
        kinds += "<span data-change=\"" + esc(D.changeNames[b]) + "\" data-value=\"" + perChange[b] + "\">" +
          esc(D.changeLabels[D.changeNames[b]] || D.changeNames[b]) + ": <b>" + nf.format(perChange[b]) + "</b></span>";
      }
      html += "<div><h3>" + esc(L.changeKinds) + "</h3><div class=\"kinds-line\" id=\"change-kinds\">" + (kinds || "–") + "</div></div>";
      (D.snapshots || []).forEach(function (s, x) {
        html += "<div><h3>" + esc(s.label) + "</h3><table id=\"snapshot-" + x + "\">";
        html += "<tr><th>" + esc(L.roots) + "</th><td>" + s.roots.map(esc).join("<br>") + "</td></tr>";
        html += "<tr><th>" + esc(L.kind) + "</th><td>" + esc(s.kind) + "</td></tr>";
        html += "<tr><th>" + esc(L.entries) + "</th><td>" + nf.format(s.entries) + "</td></tr>";
        if (s.digest) html += "<tr><th>" + esc(L.digest) + "</th><td class=\"hash\">" + esc(s.digest) + "</td></tr>";
        if (s.signer) html += "<tr><th>" + esc(L.signer) + "</th><td>" + esc(s.signer) + "</td></tr>";
        html += "</table></div>";
      });
      if (hosts.length) html += "<div><h3>" + esc(L.host) + "</h3><div>" + hosts.map(esc).join(", ") + "</div></div>";
      html += "</div>";
      $("summary").innerHTML = html;
    }

    // ---- the table ----
    var columns = [
      { label: L.kind, w: 70, key: function (i) { return kindOf[i]; }, cell: function (i) {
        var k = kindOf[i], label = k === 4 ? R.t[i] : plain(KIND_LABELS[k]);
        return "<span class=\"badge b-" + KINDS[k] + "\" title=\"" + esc(label) + "\">" + esc(R.t[i]) + "</span>";
      } },
    ];
    if (hosts.length) columns.push({ label: L.host, w: 110, key: function (i) { return R.h[i] >= 0 ? hosts[R.h[i]] : ""; } });
    columns.push({ label: L.path, w: 420, key: rowPath, title: true });
    columns.push({ label: L.changes, w: 170, key: changeText, title: true });
    function pair(label, w, oldCol, newCol, show, cls) {
      columns.push({ label: label + " " + L.before, w: w, cls: cls, key: function (i) { return oldCol[i]; }, cell: function (i) { return show(oldCol[i]); }, same: oldCol, other: newCol });
      columns.push({ label: label + " " + L.after, w: w, cls: cls, key: function (i) { return newCol[i] === 1 ? oldCol[i] : newCol[i]; },
        cell: function (i) { return show(newCol[i] === 1 ? oldCol[i] : newCol[i]); } });
    }
    var sizeText = function (v) { return v < 0 ? "" : nf.format(v); };
    var valueText = function (v) { return v === 0 || v === null || v === undefined ? "" : esc(v); };
    pair(L.size, 124, R.os, R.ns, sizeText, "num");
    pair(L.checksum, 160, R.oh, R.nh, valueText, "hash");
    pair(L.time, 164, R.ot, R.nt, time, "");
    var extraLabels = { Mode: L.mode, Owner: L.owner, Group: L.group };
    (R.x || []).forEach(function (name, x) { pair(extraLabels[name] || name, 90, R["xo" + x], R["xn" + x], valueText, ""); });

    var order = new Int32Array(0), sortCol = -1, sortDesc = false, rowH = 25;
    var filter = { text: "", kinds: [true, true, true, true, true], node: -1, row: -1, host: -1 };
    var lowerPaths = null;

    function isBelow(d, node) {
      while (d > 0) { if (d === node) return true; d = T.p[d]; }
      return node === 0;
    }
    function applyFilter() {
      var text = filter.text.toLowerCase(), out = new Int32Array(N), m = 0;
      if (text && !lowerPaths) { lowerPaths = new Array(N); for (var j = 0; j < N; j++) lowerPaths[j] = rowPath(j).toLowerCase(); }
      for (var i = 0; i < N; i++) {
        if (!filter.kinds[kindOf[i]]) continue;
        if (filter.row >= 0 && i !== filter.row) continue;
        if (filter.host >= 0 && R.h[i] !== filter.host) continue;
        if (filter.node > 0 && !(isBelow(R.d[i], filter.node) || nodeOfRow[i] === filter.node)) continue;
        if (text && lowerPaths[i].indexOf(text) < 0) continue;
        out[m++] = i;
      }
      order = out.subarray(0, m);
      sortRows();
      scopeLine();
    }
    function sortRows() {
      if (sortCol >= 0) {
        var col = columns[sortCol], keys = new Array(N), dir = sortDesc ? -1 : 1;
        var arr = Array.prototype.slice.call(order);
        for (var j = 0; j < arr.length; j++) keys[arr[j]] = col.key(arr[j]);
        arr.sort(function (a, b) {
          var x = keys[a], y = keys[b];
          if (x === y) return a - b;
          if (x === null || x === undefined || x === "" || x === 0 && typeof y === "string") return 1;
          if (y === null || y === undefined || y === "" || y === 0 && typeof x === "string") return -1;
          return (x < y ? -1 : 1) * dir;
        });
        order = Int32Array.from(arr);
      }
      var heads = $("head").children;
      for (var c = 0; c < heads.length; c++) heads[c].className = c === sortCol ? "sorted" + (sortDesc ? " desc" : "") : "";
      $("grid").scrollTop = 0;
      renderRows();
    }
    function renderRows() {
      var grid = $("grid"), total = order.length;
      var first = Math.max(0, Math.floor(grid.scrollTop / rowH) - 5);
      var last = Math.min(total, first + Math.ceil(grid.clientHeight / rowH) + 12);
      var cols = columns.length, html = "<tr class=\"spacer\"><td colspan=\"" + cols + "\" style=\"height:" + first * rowH + "px\"></td></tr>";
      for (var x = first; x < last; x++) {
        var i = order[x];
        html += "<tr data-row=\"" + i + "\">";
        for (var c = 0; c < cols; c++) {
          var col = columns[c], v = col.cell ? col.cell(i) : esc(col.key(i));
          var cls = col.cls || "";
          if (col.same && R.t[i] === "*" && col.other[i] !== 1 && col.same[i] !== col.other[i]) cls += " diff";
          html += "<td" + (cls ? " class=\"" + cls.trim() + "\"" : "") + (col.title || col.cls === "hash" ? " title=\"" + v + "\"" : "") + ">" + v + "</td>";
        }
        html += "</tr>";
      }
      html += "<tr class=\"spacer\"><td colspan=\"" + cols + "\" style=\"height:" + (total - last) * rowH + "px\"></td></tr>";
      $("body").innerHTML = html;
      $("shown").textContent = N ? fmt(L.shown, [nf.format(total), nf.format(N)]) : L.none;
    }
    function scopeLine() {
      var parts = [];
      if (filter.host >= 0) parts.push(L.host + ": " + hosts[filter.host]);
      if (filter.node > 0 && filter.node !== start) parts.push(L.folder + ": " + nodePath[filter.node]);
      if (filter.row >= 0) parts.push(rowPath(filter.row));
      $("scope").innerHTML = parts.length ? esc(parts.join(" · ")) + " <button id=\"show-all\">" + esc(L.showAll) + "</button>" : "";
      if (parts.length) $("show-all").onclick = function () { filter.host = -1; filter.row = -1; zoom(start); };
    }
    function buildTable() {
      $("cols").innerHTML = columns.map(function (c) { return "<col style=\"width:" + c.w + "px\">"; }).join("");
      $("head").innerHTML = columns.map(function (c, x) { return "<th data-col=\"" + x + "\" title=\"" + esc(c.label) + "\">" + esc(c.label) + "</th>"; }).join("");
      $("head").onclick = function (e) {
        var th = e.target.closest("th");
        if (!th) return;
        var c = +th.getAttribute("data-col");
        if (c === sortCol) sortDesc = !sortDesc; else { sortCol = c; sortDesc = false; }
        sortRows();
      };
      var pending = false;
      $("grid").addEventListener("scroll", function () {
        if (!pending) { pending = true; requestAnimationFrame(function () { pending = false; renderRows(); }); }
      });
      var timer = 0;
      $("text").placeholder = L.filterText;
      $("text").addEventListener("input", function () {
        clearTimeout(timer);
        timer = setTimeout(function () { filter.text = $("text").value.trim(); applyFilter(); }, 120);
      });
      var present = [0, 0, 0, 0, 0];
      for (var i = 0; i < N; i++) present[kindOf[i]] = 1;
      var html = "";
      for (var k = 0; k < 4; k++) {
        if (!present[k] && k === 3) continue;
        html += "<label><input type=\"checkbox\" data-kind=\"" + k + "\" checked> " + esc(plain(KIND_LABELS[k])) + "</label>";
      }
      $("kinds").innerHTML = html;
      $("kinds").onchange = function (e) {
        var k = +e.target.getAttribute("data-kind");
        filter.kinds[k] = e.target.checked;
        if (k < 2) filter.kinds[4] = filter.kinds[0] || filter.kinds[1];
        applyFilter();
      };
      applyFilter();
      var sample = $("body").querySelector("tr[data-row]");
      if (sample) { rowH = sample.getBoundingClientRect().height || rowH; renderRows(); }
    }

    // ---- the treemap ----
    var canvas = $("map"), ctx = canvas.getContext("2d"), view = start, cells = [], HEADER = 16;
    function squarify(items, x, y, w, h, out) {
      // items: sorted by weight, descending; out gets [item, x, y, w, h].
      var total = 0;
      for (var j = 0; j < items.length; j++) total += items[j].v;
      if (total <= 0 || w <= 0 || h <= 0) return;
      var scale = (w * h) / total, s = 0;
      while (s < items.length) {
        var short = Math.min(w, h), row = [], sum = 0, worst = Infinity;
        for (var e = s; e < items.length; e++) {
          var a = items[e].v * scale, ns = sum + a;
          var rmax = Math.max(row.length ? row[0].v * scale : a, a), rmin = a;
          var nw = Math.max((short * short * rmax) / (ns * ns), (ns * ns) / (short * short * rmin));
          if (row.length && nw > worst) break;
          row.push(items[e]); sum = ns; worst = nw;
        }
        var thick = sum / short, off = 0;
        for (var q = 0; q < row.length; q++) {
          var len = (row[q].v * scale) / thick;
          if (w >= h) out.push([row[q], x, y + off, thick, len]); else out.push([row[q], x + off, y, len, thick]);
          off += len;
        }
        if (w >= h) { x += thick; w -= thick; } else { y += thick; h -= thick; }
        s += row.length;
      }
    }
    function itemsOf(node, area) {
      var items = [], kids = dirChildren[node], rows = fileRows[node];
      for (var j = 0; j < kids.length; j++) if (size[kids[j]] > 0 || changesBelow(kids[j])) items.push({ t: "node", id: kids[j], v: size[kids[j]] });
      if (rows) for (j = 0; j < rows.length; j++) items.push({ t: "row", id: rows[j], v: weight[rows[j]] });
      if (T.u[node] > 0) items.push({ t: "rest", id: node, v: T.u[node] });
      var total = 0, changed = 0;
      for (j = 0; j < items.length; j++) {
        total += items[j].v;
        if (items[j].t === "row" || (items[j].t === "node" && changesBelow(items[j].id))) changed++;
      }
      // What changed is drawn at least about 30 by 30 pixels while there is room, however
      // small it is: the map is there to show where change lies. Unchanged parts keep their
      // true share of what is left.
      var least = total > 0 ? total * Math.min(900 / Math.max(area, 1), 0.6 / Math.max(changed, 1)) : 1;
      for (j = 0; j < items.length; j++) {
        var it = items[j];
        if (it.v < least && (it.t === "row" || (it.t === "node" && changesBelow(it.id)))) it.v = least;
        else if (it.v <= 0) it.v = least / 100;
      }
      items.sort(function (a, b) { return b.v - a.v; });
      // What would be drawn smaller than a few pixels is one block.
      total = 0;
      for (j = 0; j < items.length; j++) total += items[j].v;
      var cut = total / Math.max(area, 1) * 6, tail = null;
      for (j = 0; j < items.length; j++) {
        if (items[j].v < cut) {
          tail = { t: "tail", id: node, v: 0, n: 0, k: -1 };
          for (var q = j; q < items.length; q++) { tail.v += items[q].v; tail.n++; }
          items.length = j;
          items.push(tail);
          break;
        }
      }
      return items;
    }
    function drawNode(node, x, y, w, h, level, top) {
      var placed = [];
      squarify(itemsOf(node, w * h), x, y, w, h, placed);
      for (var j = 0; j < placed.length; j++) {
        var it = placed[j][0], cx = placed[j][1], cy = placed[j][2], cw = placed[j][3], ch = placed[j][4];
        var cell = { it: it, x: cx, y: cy, w: cw, h: ch, top: top || it };
        cells.push(cell);
        if (it.t === "node" && !T.b[it.id] && level < 3 && cw > 40 && ch > 36) {
          var own = dirRowOf[it.id];
          ctx.fillStyle = changesBelow(it.id) ? "#f3f5f8" : MUTED;
          ctx.fillRect(cx, cy, cw, ch);
          ctx.strokeStyle = own >= 0 ? COLORS[kindOf[own]] : "#aab2bd";
          ctx.lineWidth = own >= 0 ? 2 : 1;
          ctx.strokeRect(cx + 0.5, cy + 0.5, cw - 1, ch - 1);
          label(T.n[it.id], cx + 3, cy + 1, cw - 6, "#27303b", true);
          drawNode(it.id, cx + 2, cy + HEADER, cw - 4, ch - HEADER - 2, level + 1, top || it);
          continue;
        }
        var color = MUTED, text = null;
        if (it.t === "row") { color = COLORS[kindOf[it.id]]; text = R.n[it.id] + (hosts.length && R.h[it.id] >= 0 ? " · " + hosts[R.h[it.id]] : ""); }
        else if (it.t === "node") {
          var mk = mainKind(it.id);
          color = T.b[it.id] || mk < 0 ? MUTED : COLORS[mk];
          text = T.n[it.id];
        } else if (it.t === "tail") color = "#c9ced6";
        ctx.fillStyle = color;
        ctx.fillRect(cx, cy, cw, ch);
        ctx.strokeStyle = "#ffffff";
        ctx.lineWidth = 1;
        ctx.strokeRect(cx + 0.5, cy + 0.5, cw - 1, ch - 1);
        if (text) label(text, cx + 3, cy + 1, cw - 6, color === MUTED ? "#4b5561" : "#ffffff", false);
      }
    }
    function label(text, x, y, w, color, bold) {
      if (w < 24) return;
      ctx.font = (bold ? "600 " : "") + "11px system-ui, sans-serif";
      ctx.fillStyle = color;
      ctx.textBaseline = "top";
      var s = text;
      if (ctx.measureText(s).width > w) {
        while (s.length > 1 && ctx.measureText(s + "…").width > w) s = s.slice(0, -1);
        s += "…";
      }
      ctx.fillText(s, x, y + 2);
    }
    function draw() {
      var box = $("map-box"), ratio = window.devicePixelRatio || 1;
      var w = box.clientWidth, h = box.clientHeight;
      canvas.width = Math.round(w * ratio); canvas.height = Math.round(h * ratio);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, w, h);
      cells = [];
      drawNode(view, 0, 0, w, h, 0, null);
      if (!cells.length) label(L.none, 10, 10, w - 20, "#5d6876", false);
    }
    function hit(x, y) {
      for (var j = cells.length - 1; j >= 0; j--) {
        var c = cells[j];
        if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) return c;
      }
      return null;
    }
    function describe(it) {
      if (it.t === "row") {
        var i = it.id;
        return "<b>" + esc(rowPath(i)) + "</b><br>" + esc(plain(KIND_LABELS[kindOf[i]] || R.t[i])) + (changeText(i) ? " · " + esc(changeText(i)) : "") +
          "<br>" + esc(L.size) + ": " + bytes(weight[i]) + (hosts.length && R.h[i] >= 0 ? "<br>" + esc(L.host) + ": " + esc(hosts[R.h[i]]) : "");
      }
      if (it.t === "node") {
        var n = it.id, parts = [];
        for (var k = 0; k < 4; k++) if (counts[n * 5 + k]) parts.push(nf.format(counts[n * 5 + k]) + " " + plain(KIND_LABELS[k]));
        return "<b>" + esc(nodePath[n]) + "</b><br>" + esc(L.size) + ": " + bytes(size[n]) + "<br>" + esc(parts.length ? parts.join(", ") : L.unchanged);
      }
      if (it.t === "rest") return "<b>" + esc(nodePath[it.id]) + "</b><br>" + esc(L.unchanged) + ": " + bytes(it.v);
      return "<b>" + esc(nodePath[it.id]) + "</b><br>+ " + nf.format(it.n) + " · " + bytes(it.v);
    }
    canvas.addEventListener("mousemove", function (e) {
      var rect = canvas.getBoundingClientRect(), c = hit(e.clientX - rect.left, e.clientY - rect.top), tip = $("tip");
      if (!c) { tip.hidden = true; return; }
      tip.innerHTML = describe(c.it);
      tip.hidden = false;
      var x = e.clientX - rect.left + 14, y = e.clientY - rect.top + 14;
      if (x + tip.offsetWidth > rect.width) x = Math.max(0, e.clientX - rect.left - tip.offsetWidth - 10);
      if (y + tip.offsetHeight > rect.height) y = Math.max(0, e.clientY - rect.top - tip.offsetHeight - 10);
      tip.style.left = x + "px"; tip.style.top = y + "px";
    });
    canvas.addEventListener("mouseleave", function () { $("tip").hidden = true; });
    canvas.addEventListener("click", function (e) {
      var rect = canvas.getBoundingClientRect(), c = hit(e.clientX - rect.left, e.clientY - rect.top);
      if (!c) return;
      var top = c.top;
      if (top.t === "node" && !T.b[top.id] && (dirChildren[top.id].length || fileRows[top.id])) { filter.row = -1; zoom(top.id); }
      else if (top.t === "row") { filter.row = top.id; filter.node = view; applyFilter(); }
      // A folder that is a difference but holds nothing drawn shows its own row; an
      // unchanged block has none to show.
      else if (top.t === "node" && dirRowOf[top.id] >= 0) { filter.row = dirRowOf[top.id]; filter.node = view; applyFilter(); }
    });
    function zoom(node) {
      view = node;
      filter.node = node === start ? -1 : node;
      crumbs();
      draw();
      applyFilter();
    }
    function crumbs() {
      var chain = [];
      for (var n = view; n > 0 && n !== start; n = T.p[n]) chain.unshift(n);
      var html = "<a data-node=\"" + start + "\">" + esc(start ? T.n[start] : L.whole) + "</a>";
      chain.forEach(function (n) { html += "<span class=\"sep\">›</span><a data-node=\"" + n + "\">" + esc(T.n[n]) + "</a>"; });
      $("crumbs").innerHTML = html;
    }
    $("crumbs").onclick = function (e) { var a = e.target.closest("a"); if (a) { filter.row = -1; zoom(+a.getAttribute("data-node")); } };
    function legend() {
      var html = "";
      for (var k = 0; k < 5; k++) {
        var present = false;
        for (var i = 0; i < N && !present; i++) present = kindOf[i] === k;
        if (present || k < 3) html += "<i style=\"background:" + COLORS[k] + "\"></i>" + esc(k === 4 ? D.changeLabels.Kind : plain(KIND_LABELS[k]));
      }
      html += "<i style=\"background:" + MUTED + ";border:1px solid " + MUTED_LINE + "\"></i>" + esc(L.unchanged);
      $("legend").innerHTML = html;
    }

    // ---- several hosts: matrix of hosts by top-level directory, then drift ----
    function fleet() {
      if (hosts.length < 2) return;
      var topOf = new Int32Array(NODES).fill(-1);
      function top(i) {
        var n = nodeOfRow[i] >= 0 ? nodeOfRow[i] : R.d[i];
        if (n === start || !isBelow(n, start)) return n === start ? -2 : -3;
        if (topOf[n] >= 0) return topOf[n];
        var m = n;
        while (T.p[m] !== start && T.p[m] > 0) m = T.p[m];
        topOf[n] = m;
        return m;
      }
      // A column per top-level directory; a file right in the root is a column of its own.
      var colIndex = new Map(), colTotals = [], colNodes = [], names = [], matrix = hosts.map(function () { return []; });
      for (var i = 0; i < N; i++) {
        var tn = top(i), key = tn >= 0 ? tn : "file:" + R.n[i];
        var c = colIndex.get(key);
        if (c === undefined) {
          c = colTotals.length;
          colIndex.set(key, c);
          colTotals.push(0);
          colNodes.push(tn >= 0 ? tn : -1);
          names.push(tn >= 0 ? T.n[tn] : R.n[i]);
        }
        colTotals[c]++;
        var h = R.h[i];
        if (h >= 0) matrix[h][c] = (matrix[h][c] || 0) + 1;
      }
      var cols = colTotals.map(function (v, c) { return c; }).sort(function (a, b) { return colTotals[b] - colTotals[a]; }).slice(0, 40);
      var max = 1;
      matrix.forEach(function (row) { row.forEach(function (v) { if (v > max) max = v; }); });
      var html = "<h2>" + esc(L.fleet) + "</h2><div class=\"matrix-box\"><table id=\"matrix\"><tr><th>" + esc(L.host) + "</th>";
      cols.forEach(function (c) { html += "<th>" + esc(names[c]) + "</th>"; });
      html += "</tr>";
      hosts.forEach(function (host, h) {
        html += "<tr><th>" + esc(host) + "</th>";
        cols.forEach(function (c) {
          var v = matrix[h][c] || 0, a = v ? 0.12 + 0.6 * v / max : 0;
          html += "<td class=\"num\" data-host=\"" + h + "\" data-node=\"" + colNodes[c] + "\" style=\"background:rgba(226,154,45," + a.toFixed(2) + ")\">" + (v ? nf.format(v) : "") + "</td>";
        });
        html += "</tr>";
      });
      html += "</table></div>";
      // The same path on many hosts is drift; on one host, a one-off.
      var byPath = new Map();
      for (i = 0; i < N; i++) {
        var p = rowPath(i), e = byPath.get(p);
        if (!e) byPath.set(p, e = { p: p, h: new Set(), k: kindOf[i] });
        e.h.add(R.h[i]);
      }
      var list = Array.from(byPath.values()).sort(function (a, b) { return b.h.size - a.h.size || (a.p < b.p ? -1 : a.p > b.p ? 1 : 0); }).slice(0, 300);
      html += "<h2>" + esc(L.drift) + "</h2><div class=\"drift\"><table id=\"drift\"><tr><th>" + esc(L.host) + "</th><th>" + esc(L.path) + "</th></tr>";
      list.forEach(function (e) {
        html += "<tr data-hosts=\"" + e.h.size + "\"><td class=\"num\">" + e.h.size + " / " + hosts.length + "</td><td class=\"path\"><span class=\"badge b-" + KINDS[e.k] + "\">&nbsp;</span> " + esc(e.p) + "</td></tr>";
      });
      html += "</table></div>";
      var section = $("fleet");
      section.innerHTML = html;
      section.hidden = false;
      $("matrix").onclick = function (e) {
        var td = e.target.closest("td");
        if (!td) return;
        filter.host = +td.getAttribute("data-host");
        filter.row = -1;
        var node = +td.getAttribute("data-node");
        if (node > 0) zoom(node); else { filter.node = -1; applyFilter(); }
        $("table-section").scrollIntoView();
      };
    }

    document.title = D.title;
    $("title").textContent = D.title;
    $("made").textContent = L.made + " " + new Date(D.made).toLocaleString("de-DE");
    $("map-heading").textContent = L.treemap;
    summary();
    legend();
    crumbs();
    buildTable();
    fleet();
    draw();
    var resizing = 0;
    window.addEventListener("resize", function () { clearTimeout(resizing); resizing = setTimeout(function () { draw(); renderRows(); }, 100); });

    // For tests and for people at the console: what is drawn and shown.
    window.quilletReport = {
      cells: function () {
        var rect = canvas.getBoundingClientRect(), seen = new Set(), out = [];
        cells.forEach(function (c) {
          if (seen.has(c.top)) return;
          seen.add(c.top);
          var it = c.top, p = it.t === "node" ? nodePath[it.id] : it.t === "row" ? rowPath(it.id) : null;
          out.push({ kind: it.t, path: p, x: rect.left + c.x + c.w / 2, y: rect.top + c.y + c.h / 2, w: c.w, h: c.h });
        });
        return out;
      },
      shown: function () { return Array.prototype.map.call(order, rowPath); },
      paths: function () {
        var out = [];
        for (var n = 1; n < NODES; n++) if (!T.b[n]) out.push(nodePath[n]);
        for (var i = 0; i < N; i++) out.push(rowPath(i));
        return out;
      },
      view: function () { return nodePath[view]; },
    };
  }
})();
