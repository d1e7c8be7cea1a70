#!/usr/bin/python3
"""cutplan serve's page in a real browser, as a planner uses it: headless Chromium driven by
Selenium opens the printed address; a labelled order in millimetres with decimals is pasted, run
and ends as soon as its plan is proven optimal, its cutting list keeps both labels of one length
and "Copy into a new cut list" keeps their rows apart; its workshop sheets (a block per bar
pattern) open and print in place of the plan; the form is emptied, pasted over and its
paste undone; an order that runs short shows its first plan while the other program still
searches, then names the pieces not cut and the stock to add; a longer run is stopped, renamed
and deleted; the print view is checked; no view, download or print names the data folder's path;
the server is restarted and the runs are listed again.

Usage: browser_test.py CUTPLAN [--skip REASON]
Exits 77 (skipped) where Chromium or its driver is missing, or with --skip.
"""
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIP)


def digits(text):
    return re.sub(r"[^0-9]", "", text)


class Server:
    """cutplan serve on a free port of the loopback, in its own process group as a shell job."""

    def __init__(self, cutplan, folder, data):
        self.proc = subprocess.Popen(
            [cutplan, "serve", "--port", "0", "--data", data], cwd=folder,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        line = b""
        end = time.monotonic() + 20
        while b"\n" not in line and time.monotonic() < end:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)  # unbuffered: select sees all
                if not chunk:
                    break
                line += chunk
        m = re.search(rb"open (http://127\.0\.0\.1:\d+/)#token=([0-9a-f]{64})", line)
        if not m:
            self.proc.kill()
            raise AssertionError("no address printed: %r %r" % (line, self.proc.stderr.read()))
        self.base = m.group(1).decode()
        self.address = self.base + "#token=" + m.group(2).decode()

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        status = self.proc.wait(60)
        assert status == 0, "cutplan serve ended with %d" % status


# A block of cells as a spreadsheet puts it on the clipboard, pasted into an input.
PASTE = """
const dt = new DataTransfer();
dt.setData('text/plain', arguments[1]);
arguments[0].focus();
arguments[0].dispatchEvent(new ClipboardEvent('paste', {clipboardData: dt, bubbles: true, cancelable: true}));
"""

ALU_ITEMS = ("Length\tQty\tLabel\n1215.5\t24\tFrame, top\n1215.5\t24\tFrame, bottom\n"
             "815.5\t16\tSash\n600\t12\tMullion\n")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    cutplan = os.path.abspath(sys.argv[1])
    if "--skip" in sys.argv:
        skip(sys.argv[sys.argv.index("--skip") + 1])
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver")
    if not chromium or not driver:
        skip("Chromium or ChromeDriver is not installed (tools/setup test installs them)")
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.common.exceptions import StaleElementReferenceException
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        from selenium.webdriver.support import expected_conditions
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        print("python3-selenium is missing: tools/setup test installs it")
        return 1

    folder = tempfile.mkdtemp(prefix="cutplan-browser-")
    # The data folder by its full path: no view, download or print may name it.
    data = os.path.join(folder, "data")
    downloads = os.path.join(folder, "downloads")
    os.mkdir(downloads)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for arg in ["--headless=new", "--disable-gpu", "--window-size=1280,1000",
                "--disable-background-networking", "--disable-component-update", "--no-first-run",
                "--user-data-dir=" + os.path.join(folder, "profile")]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # as root Chromium runs only without it
    server = Server(cutplan, folder, data)
    browser = webdriver.Chrome(service=Service(driver), options=options)
    seen = []  # every view's HTML and text, every download, the print view's text
    try:
        browser.execute_cdp_cmd("Browser.setDownloadBehavior",
                                {"behavior": "allow", "downloadPath": downloads})
        # The page redraws what changes as it polls; an element may go while it is read.
        wait = WebDriverWait(browser, 60, poll_frequency=0.1,
                             ignored_exceptions=[StaleElementReferenceException])
        find = browser.find_element

        def shown(css):
            elements = browser.find_elements(By.CSS_SELECTOR, css)
            return elements and elements[0].is_displayed()

        def text(element_id):
            return find(By.ID, element_id).text

        def look():
            seen.append(browser.title + browser.execute_script(
                "return document.documentElement.outerHTML + document.body.innerText"))

        def paste(css, block, row=0):
            browser.execute_script(PASTE, browser.find_elements(By.CSS_SELECTOR, css)[row], block)

        def rows(kind):
            return browser.find_elements(By.CSS_SELECTOR, "#%s-table tbody tr" % kind)

        def cells(kind, key):
            return [i.get_attribute("value") for i in browser.find_elements(
                By.CSS_SELECTOR, "#%s-table input[data-key='%s']" % (kind, key))]

        def fill(field, value):
            find(By.ID, field).clear()
            find(By.ID, field).send_keys(value)

        def new_cut_list(confirm=None):
            find(By.ID, "new-order").click()
            if confirm is not None:
                alert = wait.until(expected_conditions.alert_is_present())
                assert "not run" in alert.text, alert.text
                alert.accept() if confirm else alert.dismiss()
            wait.until(lambda b: shown("#order"))

        def run_order(title, stock, items, settings, programs="ZELORuzLS,ZELORlp"):
            new_cut_list()
            fill("title", title)
            paste("#stock-table input", stock)
            paste("#items-table input", items)
            wait.until(lambda b: len(rows("items")) == items.strip().count("\n") + (
                0 if items.lower().startswith("length") else 1))
            for field, value in settings:
                fill(field, value)
            find(By.CSS_SELECTOR, "#programs option[value='%s']" % programs).click()
            find(By.ID, "run").click()
            wait.until(lambda b: shown("#run-view"))
            return wait.until(lambda b: b.find_element(
                By.CSS_SELECTOR, "#runs-list button.current").get_attribute("data-run"))

        def report_of(run_id, program):
            prefix = os.path.join(data, run_id)
            out = subprocess.run(
                [cutplan, "report", "--json", prefix + "/algoritmi/order.in",
                 prefix + "/rjesenja/%s_order.out" % program], capture_output=True, check=True)
            return json.loads(out.stdout)

        def total(name):
            for row in browser.find_elements(By.CSS_SELECTOR, "#totals tr"):
                if row.find_element(By.TAG_NAME, "th").text == name:
                    return row.find_element(By.TAG_NAME, "td").text
            raise AssertionError("no line " + name)

        def download_all():
            buttons = browser.find_elements(By.CSS_SELECTOR, ".downloads button")
            for b in buttons:
                b.click()
            names = lambda: sorted(n for n in os.listdir(downloads) if not n.endswith(".crdownload"))
            wait.until(lambda b: len(names()) >= len(buttons))
            found = {}
            for n in names():
                with open(os.path.join(downloads, n), encoding="utf-8") as f:
                    found[n] = f.read()
                os.remove(os.path.join(downloads, n))
            seen.extend(found.values())
            return found

        # The address's token is kept and leaves the address bar.
        browser.get(server.address)
        wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, "#programs option"))
        assert "token" not in browser.current_url, browser.current_url
        assert not shown("#no-token")

        # A labelled order in millimetres with decimals: ZELORlp plans it at both proven bounds,
        # so the run ends long before ZELORuzLS's 20 s.
        alu = run_order("Alu windows", "length\tquantity\n6000\t\n", ALU_ITEMS,
                        [("cut_loss", "2.5"), ("threshold", "100"), ("budget", "20")])
        wait.until(lambda b: "Optimal: at the proven bound, finished in" in text("verdict"))
        wait.until(lambda b: shown("#diagram svg") and not shown("#improving"))
        assert "The plan of ZELORlp" in text("made-by"), text("made-by")
        assert "another plan was proven optimal" in text("others"), text("others")
        report = report_of(alu, "ZELORlp")
        assert digits(total("Stock pieces")) == str(report["pieces"]), total("Stock pieces")
        assert total("Stock length") == "84\u2009000 mm", total("Stock length")  # a thin space
        listing = text("cutting-list")
        assert "1215.5 (Frame, top)" in listing and "1215.5 (Frame, bottom)" in listing, listing
        assert "offcut" in listing, listing
        assert total("Saw cuts") == str(report["cuts"]), total("Saw cuts")
        look()

        # On paper: the plan without the page's controls, the import's notes or a path.
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        for css in ["#run-title", "#totals", "#diagram svg", "#cutting-list"]:
            assert shown(css), css + " is not printed"
        for css in ["aside.runs", "#progress", ".downloads", "header.top", "#run-messages li"]:
            assert not shown(css), css + " is printed"
        seen.append(browser.execute_script("return document.body.innerText"))
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        files = download_all()
        assert set(files) == {"alu-windows.plan.csv", "alu-windows.svg", "alu-windows.in",
                              "alu-windows.ZELORlp.out", "alu-windows.report.json",
                              "alu-windows.cuts.csv"}, files.keys()
        # The workshop sheets: a block per bar pattern, a row of the saw's CSV per piece of every
        # bar; on paper the sheets in place of the plan.
        sheets = report["sheets"]
        assert len(files["alu-windows.cuts.csv"].splitlines()) == 1 + sum(
            s["count"] * len(s["pieces"]) for s in sheets), files["alu-windows.cuts.csv"]
        find(By.ID, "sheets-open").click()
        wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".sheet-block")) == len(sheets))
        row = find(By.CSS_SELECTOR, ".sheet-cuts tbody tr").text
        assert sheets[0]["pieces"][0]["label"] in row, row
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        assert shown(".sheet-block") and not shown("#result") and not shown("#sheets-print")
        seen.append(browser.execute_script("return document.body.innerText"))
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
        find(By.ID, "sheets-close").click()
        wait.until(lambda b: shown("#result"))
        assert "Frame, bottom" in files["alu-windows.plan.csv"]
        assert json.loads(files["alu-windows.report.json"])["ended_early"] is True

        # Its cut list back in the form: the rows of one length with two labels stay apart.
        find(By.ID, "reuse").click()
        wait.until(lambda b: shown("#order"))
        assert cells("items", "label") == ["Frame, top", "Frame, bottom", "Sash", "Mullion"]
        assert cells("items", "length") == ["1215.5", "1215.5", "815.5", "600"]
        assert find(By.ID, "cut_loss").get_attribute("value") == "2.5"
        look()

        # The form: a block pasted into the first row replaces the table, one undo brings it
        # back; pasted lower it writes over the rows from there and adds the rest; Enter in the
        # last row adds one; "New cut list" empties the form, asking first when it has changes.
        paste("#items-table input", "2150;2;Door\n615;4\n")
        wait.until(lambda b: len(rows("items")) == 2)
        assert "in place of its 4 rows" in text("table-note"), text("table-note")
        find(By.ID, "table-undo").click()
        assert cells("items", "label") == ["Frame, top", "Frame, bottom", "Sash", "Mullion"]
        paste("#items-table input", "900\t1\tSill\n901\t1\n902\t1\n903\t1\n", row=3 * 3)
        wait.until(lambda b: len(rows("items")) == 7)
        assert cells("items", "length")[:4] == ["1215.5", "1215.5", "815.5", "900"]
        assert "(row 4 written over, 3 rows added)" in text("table-note"), text("table-note")
        rows("items")[-1].find_element(By.CSS_SELECTOR, "input").send_keys(Keys.ENTER)
        assert len(rows("items")) == 8
        new_cut_list(confirm=True)
        assert find(By.ID, "title").get_attribute("value") == ""
        assert cells("items", "length") == [""] and cells("stock", "length") == [""]
        assert find(By.ID, "cut_loss").get_attribute("value") == "2.5"  # the settings last used

        # An order that runs short: ZELORlp's plan is shown at once while ZELORuzLS searches on,
        # then the better plan names the pieces not cut and the stock that would cut them.
        short = run_order("Rails", "3000;2\n", "1000;5;Rail\n1000;3;Post\n",
                          [("cut_loss", "0"), ("budget", "1")])
        wait.until(lambda b: shown("#improving"))
        assert "ZELORuzLS is still searching" in text("improving"), text("improving")
        assert "Incomplete" in text("verdict")
        wait.until(lambda b: not shown("#improving") and "incomplete" in text("runs-list"))
        assert text("verdict") == "Incomplete: 2 item pieces not cut", text("verdict")
        assert "Not cut: 1000 (Post) × 2" in text("shortfall"), text("shortfall")
        assert "Stock to add: 1 × 3000 mm would cut them" in text("shortfall"), text("shortfall")
        assert find(By.CSS_SELECTOR, "#runs-list button[data-run='%s'] .status" % short) \
            .get_attribute("class") == "status incomplete"
        look()
        assert "not cut,2,,1000,2,,,1000 (Post)" in download_all()["rails.plan.csv"]

        # A longer run stopped once its search has begun keeps the plan found so far and its
        # time; it may be deleted only once stopped, after renaming.
        long = run_order("Long", "6000\t\n", ALU_ITEMS, [("budget", "60")], programs="ZELORuzLS")
        wait.until(lambda b: float(re.match(r"[\d.]+", b.find_element(
            By.CSS_SELECTOR, "#progress-rows td.cpu").text).group(0)) >= 0.5)
        assert not find(By.ID, "delete").is_enabled()
        find(By.ID, "stop").click()
        wait.until(lambda b: shown("#diagram svg") and "stopped" in text("elapsed"))
        assert "stopped: it wrote the plan found so far" in text("run-messages")
        find(By.ID, "rename").click()
        fill("rename-title", "Steel frame")
        find(By.ID, "rename-title").send_keys(Keys.ENTER)
        wait.until(lambda b: text("run-title") == "Steel frame" and "Steel frame" in text("runs-list"))
        look()
        find(By.ID, "delete").click()
        alert = wait.until(expected_conditions.alert_is_present())
        assert "Steel frame" in alert.text, alert.text
        alert.accept()
        wait.until(lambda b: shown("#order") and "Steel frame" not in text("runs-list"))
        assert not os.path.exists(os.path.join(data, long))
        look()

        # A server started again lists the runs; a page with the old server's token is told so.
        server.stop()
        server = Server(cutplan, folder, data)
        browser.get(server.base)
        wait.until(lambda b: shown("#no-token"))
        browser.get(server.address)
        wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#runs-list button")) == 2)
        assert not shown("#no-token")
        find(By.CSS_SELECTOR, "#runs-list button[data-run='%s']" % alu).click()
        wait.until(lambda b: shown("#diagram svg") and "1215.5 (Frame, bottom)" in text("cutting-list"))
        look()

        leaks = [s for s in seen if folder in s]
        assert not leaks, "the data folder's path is shown: " + leaks[0][:200]
    finally:
        browser.quit()
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("ok: pasted, run, ended early, copied, pasted over and undone, ran short, stopped, "
          "renamed, deleted, printed, restarted, no path shown")
    return 0


if __name__ == "__main__":
    sys.exit(main())
