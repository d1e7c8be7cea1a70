#!/usr/bin/python3
"""The offcut store through the page in a real browser: two orders of one material in a row.
The first, marked as cut, fills the store; the second, planned without the store and then with
it, uses the stored offcuts first and buys fewer new bars; marked as cut, the store then holds
exactly what is left and what is new; its undo puts the store back.

Usage: offcut_browser_test.py CUTPLAN [--skip REASON]
Exits 77 (skipped) where Chromium or its driver is missing, or with --skip.
"""
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import PASTE, SKIP, Server, skip  # noqa: E402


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
        from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        print("python3-selenium is missing: tools/setup test installs it")
        return 1

    folder = tempfile.mkdtemp(prefix="cutplan-offcuts-")
    data = os.path.join(folder, "data")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for arg in ["--headless=new", "--disable-gpu", "--window-size=1280,1000",
                "--disable-background-networking", "--disable-component-update", "--no-first-run",
                "--user-data-dir=" + os.path.join(folder, "profile")]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    server = Server(cutplan, folder, data)
    browser = webdriver.Chrome(service=Service(driver), options=options)
    try:
        wait = WebDriverWait(browser, 60, poll_frequency=0.1,
                             ignored_exceptions=[StaleElementReferenceException])
        find = browser.find_element

        def shown(css):
            elements = browser.find_elements(By.CSS_SELECTOR, css)
            return elements and elements[0].is_displayed()

        def fill(field, value):
            find(By.ID, field).clear()
            find(By.ID, field).send_keys(value)

        def run_order(title, items, use_store=True):
            find(By.ID, "new-order").click()
            wait.until(lambda b: shown("#order"))
            fill("title", title)
            browser.execute_script(PASTE, find(By.CSS_SELECTOR, "#stock-table input"),
                                   "Length\tQty\n1000\tunlimited")
            browser.execute_script(PASTE, find(By.CSS_SELECTOR, "#items-table input"), items)
            for field, value in [("cut_loss", "3"), ("threshold", "100"), ("budget", "2"),
                                 ("material", "alu 40x20")]:
                fill(field, value)
            if find(By.ID, "use_offcuts").is_selected() != use_store:
                find(By.ID, "use_offcuts").click()
            find(By.CSS_SELECTOR, "#programs option[value='ZELORlp']").click()
            find(By.ID, "run").click()
            wait.until(lambda b: shown("#offcut-line") and not shown("#stop"))
            run_id = find(By.CSS_SELECTOR, "#runs-list button.current").get_attribute("data-run")
            return find(By.ID, "offcut-line").text, run_id

        def open_run(run_id, button):
            find(By.CSS_SELECTOR, "#runs-list button[data-run='%s']" % run_id).click()
            wait.until(lambda b: shown("#" + button))

        def new_bars(line):
            return int(re.match(r"new bars: (\d+)", line).group(1))

        def store_rows():
            rows = []
            for tr in browser.find_elements(By.CSS_SELECTOR, "#store-rows tr"):
                td = tr.find_elements(By.TAG_NAME, "td")
                count = td[2].find_element(By.TAG_NAME, "input").get_attribute("value")
                rows.append("%s %s x%s %s" % (td[0].text, td[1].text, count,
                                               td[4].text.split(" ")[0]))
            return sorted(rows)

        def store_is(*expected):
            """The store's view, opened afresh, comes to show exactly these rows."""
            browser.execute_script("document.getElementById('store-rows').replaceChildren()")
            find(By.ID, "store-open").click()
            try:
                wait.until(lambda b: shown("#store-view") and store_rows() == sorted(expected))
            except TimeoutException:
                raise AssertionError("the store shows %s" % store_rows())

        def mark(button, then):
            find(By.ID, button).click()
            wait.until(lambda b: shown("#" + then))

        browser.get(server.address)
        wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, "#programs option"))

        # Week 1: each 600 on a bar of its own frees a 397 (400 less a cut).
        line, _ = run_order("Week 1", "Length\tQty\n600\t3")
        assert line.startswith("new bars: 3 ") and line.endswith("new offcuts: 3"), line
        mark("mark-cut", "uncut")
        store_is("alu 40x20 397 mm x3 Week")

        # Week 2 without the store, then with it: its four 190s go into two 397s.
        items = "Length\tQty\n190\t4\n850\t1"
        without, _ = run_order("Week 2 new bars only", items, use_store=False)
        line, week2 = run_order("Week 2", items)
        assert new_bars(line) < new_bars(without), (line, without)
        assert "offcuts used: 2 (794 mm)" in line, line
        store_is("alu 40x20 397 mm x3 Week")  # planning took nothing from the rack

        open_run(week2, "mark-cut")
        mark("mark-cut", "uncut")
        store_is("alu 40x20 147 mm x1 Week", "alu 40x20 397 mm x1 Week")
        open_run(week2, "uncut")
        mark("uncut", "mark-cut")
        store_is("alu 40x20 397 mm x3 Week")
    finally:
        browser.quit()
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("ok: cut, stored, used first with fewer new bars, cut again, undone")
    return 0


if __name__ == "__main__":
    sys.exit(main())
