(function () {
  'use strict';
  // Names are data: every text below reaches the page through textContent or a property, never as
  // markup.
  var D = JSON.parse(document.getElementById('darvick-data').textContent);
  var root = document.documentElement;
  if (!root.dataset.theme && window.matchMedia && matchMedia('(prefers-color-scheme: dark)').matches) {
    root.dataset.theme = 'dark';
  }
  // Browsers refuse elements much taller than this; longer lists are scrolled in proportion.
  var MAX_HEIGHT = 8000000;
  var PRINT_ROWS = 100000;
  var RH = 21;

  var names, dict, nameOfNode, encoded = null, nodeCount = 0, parents, depth, rowCount = 0, rowNode, shape;
  var ownCells = new Map();
  var hasCells;
  var ownLinks = new Map();
  var head = D.head;
  var C = head.length;
  var marks = D.marks;
  var i, p;

  // The nodes and rows come packed (see the writer): gzip over 32-bit integers and NUL-ended names.
  function unpack() {
    if (typeof DecompressionStream === 'undefined') return Promise.reject(new Error('DecompressionStream'));
    var text = atob(document.getElementById('darvick-rows').textContent.trim());
    var bytes = new Uint8Array(text.length);
    for (var k = 0; k < text.length; k++) bytes[k] = text.charCodeAt(k);
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }

  function decode(buf) {
    var h = new Uint32Array(buf, 0, 5);
    if (h[0] !== 0x324B5644) throw new Error('rows');
    nodeCount = h[1];
    rowCount = h[2];
    var off = 20;
    function list(count) {
      var width = new Uint32Array(buf, off, 1)[0];
      off += 4;
      var a = width === 1 ? new Int8Array(buf, off, count)
        : width === 2 ? new Int16Array(buf, off, count) : new Int32Array(buf, off, count);
      off = (off + width * count + 3) & ~3;
      return a;
    }
    // Parents come as distances back from each node, row nodes as steps from the row above's.
    var back = list(nodeCount);
    var nameOf = list(nodeCount);
    var steps = list(rowCount);
    shape = list(rowCount);
    var texts = new TextDecoder().decode(new Uint8Array(buf, off)).split('\0');
    dict = texts.slice(0, h[4]);
    nameOfNode = nameOf;
    names = new Array(nodeCount);
    for (i = 0; i < nodeCount; i++) names[i] = dict[nameOf[i]];
    if (h[3] & 1) {
      var spelled = texts.slice(h[4], 2 * h[4]);
      encoded = function (n) { var e = spelled[nameOf[n]]; return e !== '' ? e : names[n]; };
    }
    parents = new Int32Array(nodeCount);
    depth = new Int32Array(nodeCount);
    for (i = 0; i < nodeCount; i++) {
      p = i - back[i];
      parents[i] = p;
      depth[i] = p < 0 ? 0 : depth[p] + 1;
    }
    rowNode = new Int32Array(rowCount);
    for (i = 0, p = -1; i < rowCount; i++) rowNode[i] = p = p + steps[i];
    hasCells = new Uint8Array(rowCount);
    for (i = 0; i < D.cellRows.length; i++) {
      ownCells.set(D.cellRows[i], D.cells[i]);
      hasCells[D.cellRows[i]] = 1;
    }
    for (i = 0; i < D.linkRows.length; i++) ownLinks.set(D.linkRows[i], D.linkUrls[i]);
  }

  function ancestor(n, level) {
    for (var k = depth[n] - level; k > 0; k--) n = parents[n];
    return n;
  }
  // The last level column a row writes (its entry cell); -1 for none.
  function lastCol(r) {
    if (hasCells[r]) {
      var cells = ownCells.get(r);
      for (var c = cells.length - 1; c >= 2; c--) if (cells[c] !== '') return c;
      return -1;
    }
    var n = rowNode[r];
    return n < 0 ? -1 : 2 + depth[n];
  }
  // The text of grid cell (column c, data row r), as the sheet holds it.
  function gridCell(r, c) {
    if (hasCells[r]) return ownCells.get(r)[c] || '';
    if (c === 0) return String(r + 1);
    var s = shape[r];
    if (c === 1) return (s & 1) ? 'D' : 'F';
    var n = rowNode[r];
    if (n < 0 || c > 2 + depth[n]) return '';
    var d = (s >> 9) + 2;
    if (c >= d) return names[ancestor(n, c - 2)];
    var mark = ((s >> 1) & 255) - 1;
    return c === d - 1 && mark >= 0 ? marks[mark] : '';
  }
  function isFolder(r) {
    return hasCells[r] ? ownCells.get(r)[1] === 'D' : (shape[r] & 1) === 1;
  }
  function entryName(r) {
    if (!hasCells[r]) return rowNode[r] < 0 ? '' : names[rowNode[r]];
    var c = lastCol(r);
    return c < 0 ? '' : gridCell(r, c);
  }
  function rowLink(r) {
    if (ownLinks.has(r)) return ownLinks.get(r);
    var n = rowNode[r];
    if (n < 0) return '';
    var chain = [];
    for (var m = n; m >= 0; m = parents[m]) chain.push(m);
    chain.reverse();
    var out = '';
    for (var k = D.linkSkip; k < chain.length; k++) {
      if (out !== '' && out.charAt(out.length - 1) !== '/') out += '/';
      out += encoded ? encoded(chain[k]) : names[chain[k]];
    }
    return (D.linkRelative ? './' : 'file://') + out;
  }
  // Only links to files and folders become links.
  function safeHref(url) {
    return /^(file:|\.\/|\/)/.test(url) ? url : '';
  }
  function groupDigits(v) {
    return String(v).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }
  function extraText(x, r) {
    var v = D.extras[x].values[r];
    if (v === null || v === undefined) return '';
    return D.extras[x].kind === 'size' ? groupDigits(v) : String(v);
  }
  function formatCount(n) {
    return groupDigits(n);
  }

  // The distinct names in lower case for the search, made once while the page is idle after its
  // first rows.
  var lowered = null;
  function lowerNames() {
    if (!lowered) {
      lowered = new Array(dict.length);
      for (var k = 0; k < dict.length; k++) lowered[k] = dict[k].toLowerCase();
    }
    return lowered;
  }

  // A name matches as plain text anywhere in it, or as a whole with * and ? as in the masks; letter
  // case is ignored. Takes and tests lower-case text.
  function matcher(query) {
    if (!/[*?]/.test(query)) return function (s) { return s.indexOf(query) >= 0; };
    if (query.indexOf('?') < 0) {
      // Only stars: the pieces in order, the first at the start and the last at the end.
      var parts = query.split('*');
      var head = parts[0], tail = parts[parts.length - 1], middle = parts.slice(1, -1);
      var least = head.length + tail.length;
      return function (s) {
        if (s.length < least || !s.startsWith(head) || !s.endsWith(tail)) return false;
        var at = head.length, end = s.length - tail.length;
        for (var k = 0; k < middle.length; k++) {
          var found = s.indexOf(middle[k], at);
          if (found < 0 || found + middle[k].length > end) return false;
          at = found + middle[k].length;
        }
        return true;
      };
    }
    var special = /[.*+?^${}()|[\]\\\/]/g;
    var src = '';
    for (var ch of query) {
      src += ch === '*' ? '.*' : ch === '?' ? '.' : ch.replace(special, '\\$&');
    }
    // "u": a "?" stands for one character, a pair of surrogates included.
    var re = new RegExp('^' + src + '$', 'su');
    return function (s) { return re.test(s); };
  }

  var searchBox = document.getElementById('search');
  var countBox = document.getElementById('count');
  var depthBox = document.getElementById('depth');
  var nav = document.getElementById('sections');
  var main = document.getElementById('sheets');

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function Section(def, idx) {
    this.def = def;
    this.idx = idx;
    this.first = def.m - 1;
    this.count = Math.max(0, def.e - def.m);
    this.links = def.split ? D.linksSplit : D.linksExpanded;
    // A split sheet clears the level columns right of its deepest entry, their headers too; its extra
    // columns stand right of that deepest entry, before the cleared ones.
    this.lastGrid = C - 1;
    if (def.split) {
      this.lastGrid = def.l - 1;
      for (var k = 0; k < this.count; k++) this.lastGrid = Math.max(this.lastGrid, lastCol(this.first + k));
    }
    var cols = [];
    var c, x;
    if (def.split) {
      cols.push({ kind: 'run' });
      for (c = def.l; c <= this.lastGrid; c++) cols.push({ kind: 'grid', c: c });
      for (x = 0; x < D.extras.length; x++) cols.push({ kind: 'extra', x: x });
      for (c = this.lastGrid + 1; c < C; c++) cols.push({ kind: 'grid', c: c });
    } else {
      for (c = 0; c < C; c++) cols.push({ kind: 'grid', c: c });
      for (x = 0; x < D.extras.length; x++) cols.push({ kind: 'extra', x: x });
    }
    this.cols = cols;
    this.colOfGrid = new Map();
    for (k = 0; k < cols.length; k++) if (cols[k].kind === 'grid') this.colOfGrid.set(cols[k].c, k);
    this.rootLinks = new Map();
    for (k = 0; k < def.rootLinks.length; k++) {
      var rl = def.rootLinks[k];
      this.rootLinks.set(rl[0] + ':' + rl[1], rl[2]);
    }
    this.filters = cols.map(function () { return ''; });
    this.folded = new Set();
    this.shown = null;
    this.match = null;
    this.dirty = true;
    this.built = false;
  }

  Section.prototype.headText = function (col) {
    if (col.kind === 'run') return 's/n';
    if (col.kind === 'grid') return col.c <= this.lastGrid ? head[col.c] : '';
    return D.extras[col.x].head;
  };
  Section.prototype.cellText = function (i, col) {
    if (col.kind === 'run') return String(i + 1);
    if (col.kind === 'grid') return gridCell(this.first + i, col.c);
    return extraText(col.x, this.first + i);
  };
  Section.prototype.numeric = function (col) {
    return col.kind === 'run' || (col.kind === 'grid' && col.c === 0) ||
      (col.kind === 'extra' && (D.extras[col.x].kind === 'size' || D.extras[col.x].kind === 'files'));
  };
  // Outline level of a data row: the root's own entries are at 0.
  Section.prototype.level = function (r) {
    return Math.max(0, lastCol(r) - this.def.root - 1);
  };

  Section.prototype.build = function () {
    var self = this;
    var sec = el('section', 'sheet');
    sec.id = 's' + this.idx;
    sec.hidden = true;
    sec.setAttribute('aria-label', this.def.name);
    if (D.titleOn) sec.appendChild(el('div', 'sheet-title', this.def.title));
    var scroller = el('div', 'scroller');
    var table = el('table', 'grid' + (D.freeze ? ' frozen' : ''));
    var colgroup = el('colgroup');
    var extraCh = D.outline ? 2 : 0;
    var totalCh = 0;
    this.cols.forEach(function (col) {
      var w = col.kind === 'run' ? Math.max(3, String(self.count).length)
        : col.kind === 'grid' ? D.widths[col.c] + (col.c >= 2 ? extraCh : 0) : D.extras[col.x].width;
      w = Math.min(Math.max(w, 2), 60) + 1;
      totalCh += w;
      var c = el('col');
      c.style.width = 'calc(' + w + 'ch + 9px)';
      colgroup.appendChild(c);
    });
    table.style.width = 'calc(' + totalCh + 'ch + ' + (this.cols.length * 9) + 'px)';
    table.appendChild(colgroup);
    var thead = el('thead');
    var hr = el('tr', 'head');
    this.cols.forEach(function (col) { hr.appendChild(el('th', '', self.headText(col))); });
    thead.appendChild(hr);
    if (D.filter) {
      var fr = el('tr', 'filters');
      this.cols.forEach(function (col, k) {
        var th = el('th');
        var input = el('input');
        input.type = 'search';
        input.setAttribute('aria-label', self.headText(col) + ' の絞り込み');
        input.placeholder = '絞り込み';
        input.addEventListener('input', function () {
          self.filters[k] = input.value;
          self.dirty = true;
          schedule();
        });
        th.appendChild(input);
        fr.appendChild(th);
      });
      thead.appendChild(fr);
      this.filterRow = fr;
      this.headRow = hr;
    }
    table.appendChild(thead);
    var tbody = el('tbody');
    table.appendChild(tbody);
    scroller.appendChild(table);
    sec.appendChild(scroller);
    var note = el('p', 'print-note');
    sec.appendChild(note);
    if (D.dateLine) sec.appendChild(el('p', 'dateline', D.dateLine));
    scroller.addEventListener('scroll', function () {
      if (!self.pending) {
        self.pending = true;
        requestAnimationFrame(function () { self.pending = false; self.draw(); });
      }
    });
    this.el = sec;
    this.scroller = scroller;
    this.table = table;
    this.tbody = tbody;
    this.note = note;
    this.built = true;
    main.appendChild(sec);
  };

  // Which rows are shown: the search (matches and the folders above them), the column filters, and
  // the folded folders when nothing is searched.
  Section.prototype.recompute = function () {
    var t0 = performance.now();
    var n = this.count, first = this.first;
    var query = searchBox.value.trim();
    var match = null, context = null, hits = 0;
    if (query !== '') {
      var test = matcher(query.toLowerCase());
      // Each distinct name is tested once.
      var low = lowerNames();
      var hit = new Uint8Array(low.length);
      for (var w = 0; w < low.length; w++) hit[w] = test(low[w]) ? 1 : 0;
      match = new Uint8Array(n);
      context = new Uint8Array(nodeCount);
      for (var i = 0; i < n; i++) {
        var r = first + i;
        var own = hasCells[r] ? test(entryName(r).toLowerCase()) : rowNode[r] >= 0 && hit[nameOfNode[rowNode[r]]];
        if (own) {
          match[i] = 1;
          hits++;
          var nd = rowNode[r];
          var p = nd >= 0 ? parents[nd] : -1;
          while (p >= 0 && !context[p]) { context[p] = 1; p = parents[p]; }
        }
      }
    }
    var hidden = null;
    if (query === '' && this.folded.size > 0) {
      var folded = new Uint8Array(nodeCount);
      this.folded.forEach(function (f) { folded[f] = 1; });
      hidden = new Uint8Array(nodeCount);
      for (var k = 0; k < nodeCount; k++) {
        var q = parents[k];
        if (q >= 0 && (hidden[q] || folded[q])) hidden[k] = 1;
      }
    }
    var self = this;
    var active = [];
    this.filters.forEach(function (f, x) {
      if (f.trim() !== '') active.push({ col: self.cols[x], needle: f.trim().toLowerCase() });
    });
    var out = new Int32Array(n), shown = 0;
    for (i = 0; i < n; i++) {
      r = first + i;
      nd = rowNode[r];
      if (match && !match[i] && !(nd >= 0 && context[nd])) continue;
      if (hidden && nd >= 0 && hidden[nd]) continue;
      var pass = true;
      for (var a = 0; a < active.length && pass; a++) {
        pass = this.cellText(i, active[a].col).toLowerCase().indexOf(active[a].needle) >= 0;
      }
      if (pass) out[shown++] = i;
    }
    this.shown = out.subarray(0, shown);
    this.match = match;
    this.hits = hits;
    this.query = query;
    this.dirty = false;
    this.lastMs = performance.now() - t0;
  };

  Section.prototype.rowElement = function (i) {
    var self = this;
    var r = this.first + i;
    var tr = el('tr');
    if (this.match && !this.match[i]) tr.className = 'context';
    var entry = lastCol(r);
    if (this.def.split && entry < this.def.l) entry = -1;
    for (var k = 0; k < this.cols.length; k++) {
      var col = this.cols[k];
      var text = this.cellText(i, col);
      var td = el('td', this.numeric(col) ? 'num' : '');
      var isEntry = col.kind === 'grid' && col.c === entry;
      if (isEntry && D.outline && isFolder(r) && rowNode[r] >= 0) {
        var node = rowNode[r];
        var open = !this.folded.has(node) || this.query !== '';
        var b = el('button', 'fold', open ? '▾' : '▸');
        b.type = 'button';
        b.setAttribute('aria-expanded', open ? 'true' : 'false');
        b.setAttribute('aria-label', open ? '折りたたむ' : '展開する');
        b.dataset.node = String(node);
        b.addEventListener('click', function (ev) {
          self.toggle(Number(ev.currentTarget.dataset.node));
        });
        td.appendChild(b);
      }
      var href = '';
      if (this.links && text !== '') {
        if (isEntry) href = safeHref(rowLink(r));
        else if (col.kind === 'grid' && this.rootLinks.has(i + ':' + col.c)) href = safeHref(this.rootLinks.get(i + ':' + col.c));
      }
      if (href !== '') {
        var a = el('a', '', text);
        a.href = href;
        td.appendChild(a);
      } else {
        td.appendChild(document.createTextNode(text));
      }
      if (isEntry && this.match && this.match[i]) td.classList.add('hit');
      td.title = text;
      tr.appendChild(td);
    }
    return tr;
  };

  function padRow(span, height) {
    var tr = el('tr', 'pad');
    var td = el('td');
    td.colSpan = span;
    td.style.height = height + 'px';
    tr.appendChild(td);
    if (height <= 0) tr.style.display = 'none';
    return tr;
  }

  Section.prototype.draw = function () {
    if (this.dirty) this.recompute();
    var shown = this.shown, total = shown.length;
    var sc = this.scroller;
    // Never more than a window of rows, whatever the scroller's height (as on paper, just after it).
    var viewRows = Math.ceil(Math.max(Math.min(sc.clientHeight, window.innerHeight), 200) / RH) + 3;
    var full = total * RH, virtualHeight = Math.min(full, MAX_HEIGHT);
    var first, top;
    if (full <= MAX_HEIGHT) {
      first = Math.max(0, Math.floor(sc.scrollTop / RH) - 1);
      top = first * RH;
    } else {
      var room = Math.max(1, virtualHeight - sc.clientHeight);
      first = Math.round(Math.min(1, sc.scrollTop / room) * Math.max(0, total - viewRows + 2));
      top = Math.max(0, Math.min(sc.scrollTop - RH, virtualHeight - viewRows * RH));
    }
    first = Math.max(0, Math.min(first, Math.max(0, total - 1)));
    var last = Math.min(total, first + viewRows);
    var body = document.createDocumentFragment();
    body.appendChild(padRow(this.cols.length, top));
    for (var j = first; j < last; j++) body.appendChild(this.rowElement(shown[j]));
    if (total === 0) {
      var tr = el('tr');
      var td = el('td', 'empty', this.query !== '' ? '該当する名前はありません' : '表示する行はありません');
      td.colSpan = this.cols.length;
      tr.appendChild(td);
      body.appendChild(tr);
    }
    body.appendChild(padRow(this.cols.length, Math.max(0, virtualHeight - top - (last - first) * RH)));
    this.tbody.textContent = '';
    this.tbody.appendChild(body);
    this.note.textContent = '';
    updateCount(this);
  };

  // Paper gets every shown row (up to a bound), the header repeated on each sheet of paper.
  Section.prototype.drawAll = function () {
    if (this.dirty) this.recompute();
    var body = document.createDocumentFragment();
    var n = Math.min(this.shown.length, PRINT_ROWS);
    for (var j = 0; j < n; j++) body.appendChild(this.rowElement(this.shown[j]));
    this.tbody.textContent = '';
    this.tbody.appendChild(body);
    this.note.textContent = this.shown.length > n
      ? '印刷は先頭の ' + formatCount(n) + ' 行までです（全 ' + formatCount(this.shown.length) + ' 行）' : '';
  };

  Section.prototype.toggle = function (node) {
    if (this.folded.has(node)) this.folded.delete(node);
    else this.folded.add(node);
    this.dirty = true;
    this.draw();
  };

  // Folds every folder at the given level and below, so that levels 0 .. depth-1 stay in view; 0 opens all.
  Section.prototype.foldTo = function (level) {
    this.folded.clear();
    if (level > 0) {
      for (var i = 0; i < this.count; i++) {
        var r = this.first + i;
        if (rowNode[r] >= 0 && isFolder(r) && this.level(r) >= level - 1) this.folded.add(rowNode[r]);
      }
    }
    this.dirty = true;
    this.draw();
  };

  Section.prototype.maxLevel = function () {
    var m = 0;
    for (var i = 0; i < this.count; i++) m = Math.max(m, this.level(this.first + i));
    return m;
  };

  function updateCount(s) {
    var text = formatCount(s.shown.length) + ' 行を表示（全 ' + formatCount(s.count) + ' 行';
    if (s.query !== '') text += '、一致 ' + formatCount(s.hits) + ' 件';
    countBox.textContent = text + '）';
  }

  var sections = [];
  var current = null;
  var timer = 0;

  function schedule() {
    clearTimeout(timer);
    timer = setTimeout(function () { if (current) current.draw(); }, 80);
  }

  function fillDepths(s) {
    depthBox.textContent = '';
    var all = el('option', '', 'すべて');
    all.value = '0';
    depthBox.appendChild(all);
    var m = s.maxLevel();
    for (var k = 1; k <= m; k++) {
      var o = el('option', '', '第 ' + k + ' 階層まで');
      o.value = String(k);
      depthBox.appendChild(o);
    }
    depthBox.value = '0';
  }

  function show(idx) {
    var s = sections[idx] || sections[0];
    if (!s) return;
    if (!s.built) s.build();
    if (current && current !== s) current.el.hidden = true;
    current = s;
    s.el.hidden = false;
    Array.prototype.forEach.call(nav.children, function (a, k) {
      a.setAttribute('aria-current', k === s.idx ? 'true' : 'false');
    });
    if (D.outline) fillDepths(s);
    s.dirty = true;
    s.draw();
    if (s.filterRow) {
      var h = s.headRow.getBoundingClientRect().height;
      Array.prototype.forEach.call(s.filterRow.children, function (th) { th.style.top = h + 'px'; });
    }
  }

  function start() {
    sections = D.sections.map(function (def, k) { return new Section(def, k); });
    if (sections.length > 1) {
      sections.forEach(function (s) {
        var a = el('a', '', s.def.name);
        a.href = '#s' + s.idx;
        nav.appendChild(a);
      });
    }
    window.addEventListener('hashchange', function () {
      var m = /^#s(\d+)$/.exec(location.hash);
      if (m) show(Number(m[1]));
    });
    searchBox.addEventListener('input', function () {
      sections.forEach(function (s) { s.dirty = true; });
      schedule();
    });
    if (D.outline) {
      document.getElementById('fold').hidden = false;
      depthBox.addEventListener('change', function () { if (current) current.foldTo(Number(depthBox.value)); });
    }
    window.addEventListener('resize', function () { if (current) current.draw(); });
    window.addEventListener('beforeprint', function () { if (current) current.drawAll(); });
    window.addEventListener('afterprint', function () { if (current) current.draw(); });

    var initial = /^#s(\d+)$/.exec(location.hash);
    show(initial ? Number(initial[1]) : 0);
    if (current) {
      var row = current.tbody.querySelector('tr:not(.pad)');
      if (row && row.getBoundingClientRect().height > 0) {
        var measured = row.getBoundingClientRect().height;
        if (Math.abs(measured - RH) > 0.5) { RH = measured; current.draw(); }
      }
    }
    document.documentElement.dataset.firstRowsMs = String(Math.round(performance.now()));
    setTimeout(lowerNames, 50);

    // For scripts that read the page (its own tests among them): every cell of a section as shown on the
    // sheet, and its links, whatever is folded, searched or filtered.
    window.darvickPage = {
      sectionNames: function () { return sections.map(function (s) { return s.def.name; }); },
      show: function (idx) { show(idx); },
      current: function () { return current ? current.idx : -1; },
      cells: function (idx) {
        var s = sections[idx];
        var rows = [s.cols.map(function (c) { return s.headText(c); })];
        for (var i = 0; i < s.count; i++) rows.push(s.cols.map(function (c) { return s.cellText(i, c); }));
        return rows;
      },
      links: function (idx) {
        var s = sections[idx], out = [];
        if (!s.links) return out;
        for (var i = 0; i < s.count; i++) {
          var r = s.first + i, entry = lastCol(r);
          for (var k = 0; k < s.cols.length; k++) {
            var col = s.cols[k];
            if (col.kind !== 'grid' || s.cellText(i, col) === '') continue;
            var url = col.c === entry && (!s.def.split || entry >= s.def.l) ? rowLink(r) : s.rootLinks.get(i + ':' + col.c);
            if (url) out.push([i, k, url]);
          }
        }
        return out;
      },
      search: function (query) {
        searchBox.value = query;
        sections.forEach(function (s) { s.dirty = true; });
        var t0 = performance.now();
        current.draw();
        return performance.now() - t0;
      }
    };
  }

  unpack().then(function (buf) {
    decode(buf);
    start();
  }).catch(function (e) {
    if (window.console) console.error(e);
    countBox.textContent = 'このブラウザーではこの一覧を表示できません。新しい Chromium か Firefox で開いてください。';
  });
})();
