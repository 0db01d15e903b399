#!/usr/bin/env python3
"""The lookup page in a real browser: Debian's headless Chromium driven by Selenium.

Starts qlserve (HTTP on 127.0.0.1, a port of the system's choosing) over a small dictionary,
then in one browser session: types a prefix and sees the suggestions, chooses one with the
keyboard and sees the definition with its line breaks; a miss shows "did you mean" links, one
followed with the keyboard; a permalink loads its answer; a definition holding markup shows as
text and runs nothing; the page obeys its own Content-Security-Policy (no violation logged).
A screenshot of each state goes to --out. Every wait is bounded; the server is stopped by pid.

  page-test.py --qlserve build/qlserve --qlgen build/qlgen --out DIR

Exit status 77 (ctest: skipped) when Selenium, Chromium or ChromeDriver is missing; 1 under
CI=true, where a missing install step must fail (as tests/support/Prerequisite.h decides).
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def missing(what):
    """Ends the run for a missing prerequisite: skipped (77), or failed under CI=true."""
    if os.environ.get("CI") == "true":
        print(f"failed: {what} (missing under CI=true)")
        sys.exit(1)
    print(f"skipped: {what}")
    sys.exit(77)


try:
    from selenium import webdriver
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    missing("python3-selenium is not installed (scripts/install-deps)")

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WAIT_SECONDS = 10

SOURCE = """Animals of the page
A dictionary for the browser test.
duck
A water bird.\\nIt swims.
duckling
A young duck.
dog
A domestic animal.
M\u00e4dchen
German for girl.
trap
<script>window.pwned = 1; document.title = "pwned"</script><img src=x onerror="window.pwned = 2"> & more
"""


def start_server(qlserve, dictionary, folder):
    log_path = os.path.join(folder, "qlserve.log")
    log = open(log_path, "w")
    server = subprocess.Popen(
        [qlserve, "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0", "animals=" + dictionary],
        stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        with open(log_path) as text:
            found = re.search(r"listening on 127\.0\.0\.1:(\d+) \(HTTP\)\n", text.read())
        if found:
            return server, int(found.group(1))
        if server.poll() is not None:
            break
        time.sleep(0.02)
    server.kill()
    with open(log_path) as text:
        sys.exit("qlserve did not start:\n" + text.read())


def stop_server(server):
    os.kill(server.pid, signal.SIGTERM)
    try:
        server.wait(timeout=5)
    except subprocess.TimeoutExpired:
        os.kill(server.pid, signal.SIGKILL)
        server.wait()


class Page:
    def __init__(self, driver, base, out):
        self.driver = driver
        self.base = base
        self.out = out
        self.wait = WebDriverWait(driver, WAIT_SECONDS)

    def open(self, path):
        self.driver.get(self.base + path)
        self.wait.until(lambda d: d.find_element(By.TAG_NAME, "body")
                        .get_attribute("data-ready") == "true")

    def until(self, what, condition):
        try:
            return self.wait.until(lambda d: condition())
        except TimeoutException:
            self.shot("failed")
            sys.exit(f"FAIL: {what} (waited {WAIT_SECONDS} s; see failed.png)")

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(self.out, name + ".png"))

    def definitions(self):
        return [e.text for e in self.driver.find_elements(By.CSS_SELECTOR, ".definition")]

    def suggestions(self):
        box = self.driver.find_element(By.ID, "suggestions")
        if not box.is_displayed():
            return []
        return [e.text for e in box.find_elements(By.TAG_NAME, "li")]


def check(condition, what):
    if not condition:
        sys.exit("FAIL: " + what)
    print("ok:", what)


def run(page):
    driver = page.driver
    # Type-ahead, chosen with the keyboard.
    page.open("/")
    box = driver.find_element(By.ID, "q")
    check(driver.switch_to.active_element == box, "the search box has the focus at the start")
    box.send_keys("du")
    page.until("suggestions for du", lambda: page.suggestions() == ["duck", "duckling"])
    page.shot("1-suggestions")
    box.send_keys(Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.ARROW_UP)
    active = box.get_attribute("aria-activedescendant")
    check(active and driver.find_element(By.ID, active).text == "duck",
          "arrow keys move the chosen suggestion")
    box.send_keys(Keys.ENTER)
    page.until("the definition of duck", lambda: page.definitions()[:1] == ["A water bird.\nIt swims."])
    check(page.suggestions() == [], "the suggestions close once one is chosen")
    check(driver.current_url == page.base + "/?q=duck", "the address becomes the permalink")
    page.shot("2-definition")

    # A miss: "did you mean" links, followed with the keyboard.
    box.clear()
    box.send_keys("dcuk", Keys.ENTER)
    links = page.until("did-you-mean links",
                       lambda: driver.find_elements(By.CSS_SELECTOR, ".didyoumean a"))
    check("duck" in [link.text for link in links], "the miss offers duck")
    check(links[0].get_attribute("href") == page.base + "/?q=duck", "a suggestion is a permalink")
    page.shot("3-did-you-mean")
    links[0].send_keys(Keys.ENTER)
    page.until("duck after following the link", lambda: page.definitions()[:1] == ["A water bird.\nIt swims."])

    # A permalink loads with its answer and its database chosen.
    page.open("/?q=M%C3%A4dchen&db=animals")
    page.until("the permalink's answer", lambda: page.definitions() == ["German for girl."])
    check(driver.find_element(By.ID, "db").get_attribute("value") == "animals",
          "the permalink's database is chosen")
    check(driver.find_element(By.ID, "q").get_attribute("value") == "M\u00e4dchen",
          "the permalink's word is in the box")
    page.shot("4-permalink")

    # Markup in a definition is text: shown, never run.
    page.open("/?q=trap")
    page.until("the markup definition", lambda: page.definitions()[:1] and "<script>" in page.definitions()[0])
    time.sleep(0.2)  # an image's error handler would have fired by now
    check(driver.execute_script("return window.pwned === undefined"), "nothing in a definition runs")
    check(driver.title != "pwned", "the title is the page's")
    check(not driver.find_elements(By.CSS_SELECTOR, "#results script, #results img"),
          "no element is made from a definition's markup")
    page.shot("5-markup-as-text")

    violations = [entry["message"] for entry in driver.get_log("browser")
                  if entry["level"] == "SEVERE"]
    check(not violations, "no error in the console (a policy violation would be one): "
          + "; ".join(violations))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--qlserve", required=True)
    parser.add_argument("--qlgen", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            missing(f"{program} is missing (scripts/install-deps)")
    os.makedirs(args.out, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="quillory-page-")
    try:
        source = os.path.join(folder, "animals.txt")
        with open(source, "w", encoding="utf-8") as text:
            text.write(SOURCE)
        subprocess.run([args.qlgen, source], check=True, capture_output=True, timeout=30)
        server, port = start_server(args.qlserve, source + ".dql", folder)
        driver = None
        try:
            options = Options()
            options.binary_location = CHROMIUM
            for flag in ("--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--no-first-run",
                         "--user-data-dir=" + os.path.join(folder, "profile"),
                         "--window-size=420,860"):  # a phone's width
                options.add_argument(flag)
            options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
            driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
            driver.set_page_load_timeout(WAIT_SECONDS)
            driver.set_script_timeout(WAIT_SECONDS)
            run(Page(driver, f"http://127.0.0.1:{port}", args.out))
        finally:
            if driver is not None:
                driver.quit()
            stop_server(server)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
