#!/usr/bin/python3
"""cutplan serve's page in a real browser, as a planner uses it: headless Chromium driven by
Selenium opens the printed address, pastes a cut list, runs it, reads the plan; stops a longer
run and finds its plan; checks the print view; restarts the server, finds the runs listed and
copies a run's cut list into the tables again.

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

    def __init__(self, cutplan, folder):
        self.proc = subprocess.Popen(
            [cutplan, "serve", "--port", "0", "--data", "data"], cwd=folder,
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
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        print("python3-selenium is missing: tools/setup test installs it")
        return 1

    folder = tempfile.mkdtemp(prefix="cutplan-browser-")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for arg in ["--headless=new", "--disable-gpu", "--window-size=1280,1000",
                "--disable-background-networking", "--disable-component-update", "--no-first-run",
                "--user-data-dir=" + os.path.join(folder, "profile")]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # as root Chromium runs only without it
    server = Server(cutplan, folder)
    browser = webdriver.Chrome(service=Service(driver), options=options)
    try:
        # The page redraws what changes as it polls; an element may go while it is read.
        wait = WebDriverWait(browser, 60, poll_frequency=0.1,
                             ignored_exceptions=[StaleElementReferenceException])
        find = browser.find_element

        def shown(css):
            elements = browser.find_elements(By.CSS_SELECTOR, css)
            return elements and elements[0].is_displayed()

        def run_order(budget, programs):
            find(By.ID, "new-order").click()
            if not find(By.ID, "paste-box").get_attribute("open"):
                find(By.CSS_SELECTOR, "#paste-box summary").click()
            # What a spreadsheet puts on the clipboard: tab-separated cells, a header, a label
            # with a comma.
            browser.execute_script(
                "document.getElementById('paste').value = arguments[0]",
                "length\tquantity\n6000\t\n")
            find(By.ID, "paste-stock").click()
            browser.execute_script(
                "document.getElementById('paste').value = arguments[0]",
                "Length\tQty\tLabel\n2150\t14\tDoor\n1430\t23\tSill, left\n615\t31\t\n")
            find(By.ID, "paste-items").click()
            wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#items-table tbody tr")) == 3)
            for field, value in [("cut_loss", "3"), ("threshold", "100"), ("budget", budget)]:
                find(By.ID, field).clear()
                find(By.ID, field).send_keys(value)
            find(By.CSS_SELECTOR, "#programs option[value='%s']" % programs).click()
            assert not find(By.ID, "order-problems").text, find(By.ID, "order-problems").text
            find(By.ID, "run").click()
            wait.until(lambda b: shown("#run-view"))
            return wait.until(lambda b: b.find_element(
                By.CSS_SELECTOR, "#runs-list button.current").get_attribute("data-run"))

        def report_of(run_id, program):
            prefix = os.path.join(folder, "data", run_id)
            out = subprocess.run(
                [cutplan, "report", "--json", prefix + "/algoritmi/order.in",
                 prefix + "/rjesenja/%s_order.out" % program], capture_output=True, check=True)
            return json.loads(out.stdout)

        def total(name):
            for row in browser.find_elements(By.CSS_SELECTOR, "#totals tr"):
                if row.find_element(By.TAG_NAME, "th").text == name:
                    return row.find_element(By.TAG_NAME, "td").text
            raise AssertionError("no line " + name)

        # The address's token is kept and leaves the address bar.
        browser.get(server.address)
        wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, "#programs option"))
        assert "token" not in browser.current_url, browser.current_url
        assert not shown("#no-token")

        # A cut list pasted and run for a second: the better plan, named, with the report's totals.
        first = run_order("1", "ZELORuzLS,ZELORlp")
        wait.until(lambda b: shown("#diagram svg"))
        made_by = find(By.ID, "made-by").text
        program = re.search(r"The plan of (\w+)", made_by).group(1)
        assert program in ("ZELORuzLS", "ZELORlp"), made_by
        others = find(By.ID, "others").text
        assert ({"ZELORuzLS", "ZELORlp"} - {program}).pop() in others, others
        report = report_of(first, program)
        assert digits(total("Stock pieces")) == str(report["pieces"]), total("Stock pieces")
        assert digits(total("Stock length")) == str(report["stock_length"])
        assert digits(total("Leftover")).startswith(str(report["leftover"]))
        assert digits(total("Cut loss")) == str(report["cut_loss_total"])
        groups = browser.find_elements(By.CSS_SELECTOR, "#cutting-list tbody tr")
        assert len(groups) == len(report["groups"]), (len(groups), report["groups"])
        assert "Sill, left" in find(By.ID, "cutting-list").text
        assert ("Valid and complete" in find(By.ID, "verdict").text) == (
            report["valid"] and report["complete"])

        # On paper: the plan without the page's controls.
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
        for css in ["#run-title", "#totals", "#diagram svg", "#cutting-list"]:
            assert shown(css), css + " is not printed"
        for css in ["aside.runs", "#progress", ".downloads", "header.top"]:
            assert not shown(css), css + " is printed"
        browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})

        # A longer run stopped once its search has begun keeps the plan found so far.
        second = run_order("60", "ZELORuzLS")
        wait.until(lambda b: float(re.match(r"[\d.]+", b.find_element(
            By.CSS_SELECTOR, "#progress-rows td.cpu").text).group(0)) >= 0.5)
        find(By.ID, "stop").click()
        wait.until(lambda b: shown("#diagram svg"))
        assert "stopped: it wrote the plan found so far" in find(By.ID, "run-messages").text
        assert report_of(second, "ZELORuzLS")["valid"]

        # A server started again lists both runs; a page with the old server's token is told so.
        server.stop()
        server = Server(cutplan, folder)
        browser.get(server.base)
        wait.until(lambda b: shown("#no-token"))
        browser.get(server.address)
        wait.until(lambda b: len(b.find_elements(By.CSS_SELECTOR, "#runs-list button")) == 2)
        assert not shown("#no-token")
        find(By.CSS_SELECTOR, "#runs-list button[data-run='%s']" % first).click()
        wait.until(lambda b: shown("#diagram svg"))
        assert program in find(By.ID, "made-by").text
        # Its cut list comes back into the tables for a new run.
        find(By.ID, "reuse").click()
        wait.until(lambda b: shown("#order"))
        labels = [i.get_attribute("value") for i in browser.find_elements(
            By.CSS_SELECTOR, "#items-table input[data-key='label']")]
        assert labels == ["Door", "Sill, left", ""], labels
    finally:
        browser.quit()
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("ok: pasted, run, reported, printed, stopped, restarted")
    return 0


if __name__ == "__main__":
    sys.exit(main())
