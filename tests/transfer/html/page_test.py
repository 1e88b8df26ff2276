#!/usr/bin/python3
"""The web page darvick-cli writes, opened in headless Chromium: the rows it shows in each layout, folding,
the search and the filters, the links, the split sections, names that look like markup, and the same
cell texts as the workbook of the same options (read with openpyxl).

Environment: DARVICK_CLI (the program), DARVICK_SHOTS (where the screenshots go; optional)."""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, chromium_path  # noqa: E402

CLI = os.environ.get("DARVICK_CLI", "")

# Rows as the current section shows them: cell texts without the fold buttons.
SHOWN_ROWS = """Array.from(document.querySelectorAll('section.sheet:not([hidden]) tbody tr:not(.pad)'))
  .filter(tr => !tr.querySelector('td.empty'))
  .map(tr => Array.from(tr.cells).map(td => Array.from(td.childNodes)
     .filter(n => n.nodeName !== 'BUTTON').map(n => n.textContent).join('')))"""
COUNT = "document.getElementById('count').textContent"


def levels(path):
    parts = [p for p in path.split("/") if p]
    return ["/"] + parts


def make_tree(root, entries):
    """entries: relative paths; a trailing "/" makes a folder."""
    for rel in entries:
        path = os.path.join(root, rel)
        if rel.endswith("/"):
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"x" * (len(rel) * 100))


def sheet(root, out, *options):
    run = subprocess.run([CLI, "sheet", root, "-o", out, "--quiet", *options],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0:
        raise AssertionError("darvick-cli failed: %s" % run.stderr.decode())


@unittest.skipUnless(CLI and chromium_path(), "needs DARVICK_CLI and chromium")
class PageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.tmp = tempfile.mkdtemp(prefix="darvick-page-")

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def page(self, root, name, *options):
        out = os.path.join(self.tmp, name)
        sheet(root, out, *options)
        self.browser.open(out)
        return out

    def rows(self):
        return self.browser.evaluate(SHOWN_ROWS)

    def input(self, selector, value):
        """Types into a field as a user does, then waits for the page to redraw."""
        before = self.browser.evaluate(COUNT)
        self.browser.evaluate("""(() => { const e = document.querySelector(%r); e.value = %r;
            e.dispatchEvent(new Event('input', {bubbles: true})); })()""" % (selector, value))
        try:
            self.browser.wait_for("document.getElementById('count').textContent !== %r" % before, 3)
        except Exception:
            pass  # the same count is a valid answer too
        self.browser.evaluate("new Promise(r => setTimeout(r, 150))")

    # The three entries of the worked example, in the three layouts.
    def test_worked_example_in_each_layout(self):
        top = os.path.join(self.tmp, "example")
        make_tree(top, ["Archive/Invoices/2023.csv", "Archive/readme.txt"])
        root = os.path.join(top, "Archive")
        p = levels(root)
        k = len(p)
        blank = [""] * (k - 1)
        expected = {
            "all": [["1", "D"] + p + ["Invoices", ""], ["2", "F"] + p + ["Invoices", "2023.csv"],
                    ["3", "F"] + p + ["readme.txt", ""]],
            "tree": [["1", "D"] + p + ["Invoices", ""], ["2", "F"] + [""] * k + ["", "2023.csv"],
                     ["3", "F"] + [""] * k + ["readme.txt", ""]],
            "branch": [["1", "D"] + p + ["Invoices", ""], ["2", "F"] + [""] * k + ["└──", "2023.csv"],
                       ["3", "F"] + blank + ["└─", "readme.txt", ""]],
        }
        for layout, want in expected.items():
            with self.subTest(layout=layout):
                self.page(root, "example-%s.html" % layout, "--what", "both", "--layout", layout)
                self.assertEqual(self.rows(), want)
                head = self.browser.evaluate(
                    "Array.from(document.querySelectorAll('section.sheet:not([hidden]) thead tr.head th'))"
                    ".map(th => th.textContent)")
                self.assertEqual(head[:5], ["s/n", "D/F", "1st", "2nd", "3rd"])
                self.assertEqual(len(head), 2 + k + 2)
                self.assertEqual(self.browser.evaluate(COUNT), "3 行を表示（全 3 行）")
                self.assertTrue(self.browser.evaluate(
                    "document.querySelector('.dateline').textContent.startsWith('作成日：')"))

    def generated(self):
        top = os.path.join(self.tmp, "gen")
        root = os.path.join(top, "tree")
        if not os.path.exists(root):
            entries = ["a/x%d.txt" % i for i in range(1, 6)] + ["a/deep/y%d.dat" % i for i in range(3)]
            entries += ["b/日本 語.txt", "b/x10.txt", 'c/<img src=x onerror="window.pwned=1">.txt',
                        "c/&amp;<b>bold.txt", "top.txt"]
            make_tree(root, entries)
        return root

    def test_fold_search_filter_on_a_generated_tree(self):
        root = self.generated()
        self.page(root, "gen.html", "--what", "both", "--layout", "tree", "--outline", "--filter", "--freeze")
        total = len(self.rows())
        self.assertEqual(total, 17)
        self.assertEqual(self.browser.evaluate(COUNT), "17 行を表示（全 17 行）")
        # Folding folder a hides the nine entries below it; unfolding brings them back.
        fold_a = """Array.from(document.querySelectorAll('tbody tr')).find(tr =>
            Array.from(tr.cells).some(td => td.textContent === '▾a' || td.textContent === '▸a'))
            .querySelector('button.fold')"""
        self.browser.evaluate("(%s).click()" % fold_a)
        self.assertEqual(len(self.rows()), total - 9)
        self.assertEqual(self.browser.evaluate("(%s).getAttribute('aria-expanded')" % fold_a), "false")
        self.browser.evaluate("(%s).click()" % fold_a)
        self.assertEqual(len(self.rows()), total)
        # Folded to the first level below the root: only a, b, c and top.txt remain.
        self.browser.evaluate("""(() => { const s = document.getElementById('depth'); s.value = '1';
            s.dispatchEvent(new Event('change')); })()""")
        self.assertEqual(len(self.rows()), 4)
        self.browser.evaluate("""(() => { const s = document.getElementById('depth'); s.value = '0';
            s.dispatchEvent(new Event('change')); })()""")
        self.assertEqual(len(self.rows()), total)

        # The search: plain text anywhere in a name, or a mask; matches come with the folders above them.
        for query, hits, context in [("x1", 2, 2), ("X?.TXT", 5, 1), ("*.dat", 3, 2), ("*1*T", 4, 4), ("日本", 1, 1),
                                     ("nothing-like-it", 0, 0)]:
            with self.subTest(query=query):
                self.input("#search", query)
                shown = self.rows()
                self.assertEqual(len(shown), hits + context)
                marked = self.browser.evaluate("document.querySelectorAll('tbody td.hit').length")
                self.assertEqual(marked, hits)
                self.assertEqual(self.browser.evaluate("document.querySelectorAll('tbody tr.context').length"),
                                 context)
                if hits:
                    self.assertEqual(self.browser.evaluate(COUNT),
                                     "%d 行を表示（全 17 行、一致 %d 件）" % (hits + context, hits))
                else:
                    self.assertEqual(self.browser.evaluate(
                        "document.querySelector('tbody td.empty').textContent"), "該当する名前はありません")
        self.input("#search", "")
        self.assertEqual(len(self.rows()), total)

        # A filter per column: D/F narrowed to folders.
        self.input("tr.filters th:nth-child(2) input", "D")
        self.assertTrue(all(r[1] == "D" for r in self.rows()))
        self.assertEqual(len(self.rows()), 4)
        self.input("tr.filters th:nth-child(2) input", "")
        self.assertEqual(len(self.rows()), total)
        self.assertEqual(self.browser.evaluate(
            "getComputedStyle(document.querySelector('thead th')).position"), "sticky")

    def test_names_with_markup_stay_text(self):
        root = self.generated()
        self.page(root, "markup.html", "--what", "both")
        names = [r[-1] for r in self.rows()] + [c for r in self.rows() for c in r]
        self.assertIn('<img src=x onerror="window.pwned=1">.txt', names)
        self.assertIn("&amp;<b>bold.txt", names)
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('img, b').length"), 0)
        self.assertIsNone(self.browser.evaluate("window.pwned"))

        # A name that is no UTF-8 shows its readable part, the bad byte as a replacement character.
        odd = os.path.join(self.tmp, "odd")
        os.makedirs(os.path.join(odd.encode(), b"dir\xff"), exist_ok=True)
        open(os.path.join(odd.encode(), b"dir\xff", b"caf\xe9.txt"), "wb").close()
        self.page(odd, "odd.html", "--what", "both")
        self.assertEqual([r[-2:] for r in self.rows()], [["dir\ufffd", ""], ["dir\ufffd", "caf\ufffd.txt"]])

    def test_links_and_split_sections(self):
        root = self.generated()
        split = str(len(levels(root)) + 1)
        self.page(root, "links.html", "--what", "both", "--layout", "branch", "--links", "abs",
                  "--link-scope", "all", "--root-link", "--split", split)
        hrefs = self.browser.evaluate(
            "Object.fromEntries(Array.from(document.querySelectorAll('tbody a'))"
            ".map(a => [a.textContent, a.getAttribute('href')]))")
        base = "file://" + root
        self.assertEqual(hrefs["x1.txt"], base + "/a/x1.txt")
        self.assertEqual(hrefs["日本 語.txt"], base + "/b/%E6%97%A5%E6%9C%AC%20%E8%AA%9E.txt")
        self.assertEqual(hrefs["&amp;<b>bold.txt"], base + "/c/%26amp;%3Cb%3Ebold.txt")
        # The root link: the first row's cell naming the search root links to it.
        self.assertEqual(hrefs["tree"], base)
        names = self.browser.evaluate("Array.from(document.querySelectorAll('nav#sections a'))"
                                      ".map(a => a.textContent)")
        self.assertEqual(names[1:], ["a", "b", "c"])
        self.assertEqual(names, self.browser.evaluate("darvickPage.sectionNames()"))
        self.browser.evaluate("document.querySelectorAll('nav#sections a')[2].click()")
        self.browser.wait_for("darvickPage.current() === 2")
        rows = self.rows()
        self.assertEqual([r[0] for r in rows], ["1", "2", "3"])
        self.assertEqual(rows[0][1:3], ["b", ""])
        self.assertEqual(rows[1][1:3], ["└", "x10.txt"])
        self.assertEqual(self.browser.evaluate(
            "document.querySelector('section.sheet:not([hidden]) tbody a').getAttribute('href')"), base + "/b")

        self.page(root, "tree-rel.html", "--what", "both", "--links", "rel")
        hrefs = self.browser.evaluate(
            "Object.fromEntries(Array.from(document.querySelectorAll('tbody a'))"
            ".map(a => [a.textContent, a.getAttribute('href')]))")
        self.assertEqual(hrefs["x1.txt"], "./tree/a/x1.txt")

    def test_rows_are_drawn_as_they_scroll(self):
        top = os.path.join(self.tmp, "long")
        root = os.path.join(top, "many")
        make_tree(root, ["f%05d.txt" % i for i in range(5000)])
        self.page(root, "long.html")
        drawn = len(self.rows())
        self.assertLess(drawn, 200)
        self.browser.evaluate("""(() => { const s = document.querySelector('.scroller');
            s.scrollTop = s.scrollHeight; s.dispatchEvent(new Event('scroll')); })()""")
        self.browser.evaluate("new Promise(r => requestAnimationFrame(() => setTimeout(r, 50)))")
        rows = self.rows()
        self.assertLess(len(rows), 200)
        self.assertEqual(rows[-1][0], "5000")
        self.assertEqual(rows[-1][-1], "f04999.txt")

        # Paper gets every row, under a header that repeats on each sheet.
        self.browser.call("Emulation.setEmulatedMedia", session=True, media="print")
        try:
            self.browser.evaluate("window.dispatchEvent(new Event('beforeprint'))")
            self.assertEqual(len(self.rows()), 5000)
            self.assertEqual(self.browser.evaluate("getComputedStyle(document.querySelector('thead')).display"),
                             "table-header-group")
            self.assertEqual(self.browser.evaluate(
                "getComputedStyle(document.querySelector('.toolbar')).display"), "none")
        finally:
            self.browser.call("Emulation.setEmulatedMedia", session=True, media="")
        self.browser.evaluate("window.dispatchEvent(new Event('afterprint'))")
        self.assertLess(len(self.rows()), 200)

    def test_same_cells_as_the_workbook(self):
        import openpyxl
        root = self.generated()
        split = str(len(levels(root)) + 1)
        cases = [
            ("all", ["--what", "both"]),
            ("tree", ["--what", "both", "--start", "C4", "--title", "2", "--links", "rel", "--split", split,
                      "--link-scope", "all"]),
            ("branch", ["--what", "both", "--links", "abs", "--root-link", "--split", split,
                        "--columns", "size,modified,type,files", "--no-date-line"]),
            ("branch", ["--what", "files", "--start", "A1", "--columns", "type,size"]),
        ]
        for layout, options in cases:
            with self.subTest(layout=layout, options=options):
                book = os.path.join(self.tmp, "same.xlsx")
                sheet(root, book, "--layout", layout, *options)
                self.page(root, "same.html", "--layout", layout, *options)
                wb = openpyxl.load_workbook(book)
                self.assertEqual(self.browser.evaluate("darvickPage.sectionNames()"), wb.sheetnames)
                start = options[options.index("--start") + 1] if "--start" in options else "B2"
                b, a = ord(start[0]) - ord("A"), int(start[1:]) - 1
                title_on = self.browser.evaluate("document.querySelector('.sheet-title') !== null")
                date_line = self.browser.evaluate(
                    "(document.querySelector('.dateline') || {textContent: ''}).textContent")
                for k, ws in enumerate(wb.worksheets):
                    page = self.browser.evaluate("darvickPage.cells(%d)" % k)
                    want = {}
                    for i, row in enumerate(page):
                        for j, text in enumerate(row):
                            if text != "":
                                want[(a + 1 + i, b + 1 + j)] = text
                    if title_on:
                        title_row = int(options[options.index("--title") + 1])
                        self.browser.evaluate("darvickPage.show(%d)" % k)
                        want[(title_row, b + 1)] = self.browser.evaluate(
                            "document.querySelector('section.sheet:not([hidden]) .sheet-title').textContent")
                    if date_line:
                        want[(a + 1 + len(page), b + 1)] = date_line
                    got = {}
                    links = {}
                    for row in ws.iter_rows():
                        for c in row:
                            if c.hyperlink is not None:
                                links[(c.row, c.column)] = c.hyperlink.target
                            if c.value is None:
                                continue
                            v = c.value
                            if isinstance(v, datetime.datetime):
                                v = "%04d/%02d/%02d %d:%02d:%02d" % (v.year, v.month, v.day, v.hour, v.minute,
                                                                     v.second)
                            elif isinstance(v, int) and c.number_format == "#,##0":
                                v = "{:,}".format(v)
                            got[(c.row, c.column)] = str(v)
                    self.assertEqual(got, want, "sheet %s" % ws.title)
                    page_links = {(a + 1 + 1 + i, b + 1 + j): url
                                  for i, j, url in self.browser.evaluate("darvickPage.links(%d)" % k)}
                    self.assertEqual(page_links, links, "links of sheet %s" % ws.title)

    def test_screenshots_of_each_layout(self):
        top = os.path.join(self.tmp, "shots")
        root = os.path.join(top, "プロジェクト")
        entries = []
        for d in range(6):
            for s in range(5):
                for f in range(10):
                    entries.append("部署%02d/案件%02d/資料%03d.txt" % (d, s, f))
        make_tree(root, entries)
        shots = os.environ.get("DARVICK_SHOTS") or os.path.join(self.tmp, "shots-out")
        os.makedirs(shots, exist_ok=True)
        for layout in ("all", "tree", "branch"):
            with self.subTest(layout=layout):
                self.page(root, "shot-%s.html" % layout, "--what", "both", "--layout", layout, "--outline",
                          "--freeze", "--filter", "--links", "rel", "--columns", "size,modified,files")
                self.assertEqual(self.browser.evaluate(COUNT), "336 行を表示（全 336 行）")
                drawn = len(self.rows())
                self.assertTrue(20 < drawn < 100, drawn)
                path = os.path.join(shots, "page-%s.png" % layout)
                self.browser.screenshot(path)
                self.assertGreater(os.path.getsize(path), 20000)


if __name__ == "__main__":
    unittest.main(verbosity=2)
