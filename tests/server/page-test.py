#!/usr/bin/env python3
"""The lookup page in a real browser: Debian's headless Chromium driven by Selenium.

Starts qlserve (HTTP on 127.0.0.1, a port of the system's choosing) over a small dictionary,
then in one browser session: types a prefix and sees the suggestions, chooses one with the
keyboard and sees the definition with its line breaks; a miss shows "did you mean" links, one
followed with the keyboard; a permalink loads its answer; a definition holding markup shows as
text and runs nothing; a cross-reference ({duck}) is a link to its own lookup; a full-text
search lists the entries; recent lookups are kept and cleared; at a phone's 360 px nothing
runs off the screen, even beside a long dictionary title; the page obeys its own
Content-Security-Policy (no violation logged). Then with JavaScript off: a permalink comes
from the server with its answer, escaped, and its cross-references as links.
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
PHONE_WIDTH = 360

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
vine
A climbing plant; ducks nest under it, see {duck}.
"""

# A title as long as the format allows, with no place to break.
LONG_SOURCE = "Dictionary" + "x" * 110 + "\nOne whose title is long.\nyak\nA long-haired ox.\n"


def have_english():
    return os.path.exists("/usr/share/hunspell/en_US.dic")


def start_server(qlserve, dictionaries, folder):
    log_path = os.path.join(folder, "qlserve.log")
    log = open(log_path, "w")
    server = subprocess.Popen(
        [qlserve, "--listen", "127.0.0.1:0", "--http", "127.0.0.1:0"] + dictionaries
        + (["--languages", "en_US"] if have_english() else []),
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

    # An inflected form: its base's entry, the status line saying so.
    if have_english():
        box = driver.find_element(By.ID, "q")
        box.clear()
        box.send_keys("ducks", Keys.ENTER)
        page.until("duck for ducks", lambda: page.definitions()[:1] == ["A water bird.\nIt swims."])
        status = driver.find_element(By.ID, "status").text
        check("showing \u201cduck\u201d for \u201cducks\u201d" in status, "the status names the base: " + status)
        check("(inflected)" in driver.find_element(By.CSS_SELECTOR, ".entry h3").text,
              "the entry says how it matched")
    elif os.environ.get("CI") == "true":
        sys.exit("missing under CI=true: hunspell-en-us")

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

    # A cross-reference is a link to its own lookup, followed in the page.
    page.open("/?q=vine&db=animals")
    page.until("the definition of vine", lambda: page.definitions()[:1] and "climbing" in page.definitions()[0])
    references = driver.find_elements(By.CSS_SELECTOR, ".definition a.xref")
    check([link.text for link in references] == ["duck"], "{duck} is a link without its braces")
    check(page.definitions()[0] == "A climbing plant; ducks nest under it, see duck.",
          "the definition reads as text around the link")
    references[0].click()
    page.until("duck after the cross-reference", lambda: page.definitions()[:1] == ["A water bird.\nIt swims."])
    check(driver.current_url == page.base + "/?q=duck&db=animals", "the reference's lookup is a permalink")
    page.shot("6-cross-reference")

    # Full-text search over /api/search.
    text = driver.find_element(By.ID, "text")
    text.send_keys("swims", Keys.ENTER)
    hits = page.until("the entries holding swims",
                      lambda: driver.find_elements(By.CSS_SELECTOR, ".hits li a"))
    check([hit.text for hit in hits] == ["duck"], "the search finds duck's definition")
    page.shot("7-full-text")

    # Recent lookups, kept in this browser and cleared on request.
    page.open("/")
    words = [link.text for link in driver.find_elements(By.CSS_SELECTOR, "#recent-words a")]
    check(words[:3] == ["duck", "vine", "trap"] and len(words) == len(set(words)),
          "recent lookups are kept, the last first, each once: " + str(words))
    driver.find_element(By.ID, "recent-clear").click()
    check(not driver.find_element(By.ID, "recent").is_displayed(), "Clear hides them")
    check(driver.execute_script("return localStorage.getItem('quillory.recent')") is None,
          "Clear forgets them")

    # At a phone's width nothing runs off the screen, a long title in the selector or not.
    for address in ("/", "/?q=yak", "/?q=dcuk"):
        page.open(address)
        widths = driver.execute_script(
            "return [document.documentElement.scrollWidth, window.innerWidth]")
        check(widths[1] == PHONE_WIDTH and widths[0] <= PHONE_WIDTH,
              f"{address} is no wider than the {PHONE_WIDTH} px screen: {widths}")
    page.shot("8-phone-width")

    violations = [entry["message"] for entry in driver.get_log("browser")
                  if entry["level"] == "SEVERE"]
    check(not violations, "no error in the console (a policy violation would be one): "
          + "; ".join(violations))


def run_without_script(driver, base, out):
    """The page from the server alone: what a browser without JavaScript, or curl, gets."""
    driver.get(base + "/?q=vine&db=animals")
    definitions = [e.text for e in driver.find_elements(By.CSS_SELECTOR, ".definition")]
    check(definitions == ["A climbing plant; ducks nest under it, see duck."],
          "without JavaScript the answer is in the page: " + str(definitions))
    check(driver.find_element(By.ID, "q").get_attribute("value") == "vine",
          "without JavaScript the word is in the box")
    link = driver.find_element(By.CSS_SELECTOR, ".definition a.xref")
    check(link.get_attribute("href") == base + "/?q=duck&db=animals", "the reference is a link")
    link.click()
    WebDriverWait(driver, WAIT_SECONDS).until(
        lambda d: d.find_elements(By.CSS_SELECTOR, ".definition"))
    check(driver.find_element(By.CSS_SELECTOR, ".definition").text == "A water bird.\nIt swims.",
          "without JavaScript the link leads to duck's answer")
    driver.get(base + "/?q=trap")
    shown = driver.find_element(By.CSS_SELECTOR, ".definition").text
    check("<script>" in shown and "& more" in shown, "markup comes escaped, as text")
    check(not driver.find_elements(By.CSS_SELECTOR, "#results script, #results img"),
          "no element is made from a definition's markup")
    driver.get(base + "/?q=dcuk")
    check([a.text for a in driver.find_elements(By.CSS_SELECTOR, ".didyoumean a")][:1] == ["duck"],
          "without JavaScript a miss offers its suggestions as links")
    driver.get(base + "/?text=swims")
    check([a.text for a in driver.find_elements(By.CSS_SELECTOR, ".hits li a")] == ["duck"],
          "without JavaScript the full-text search answers")
    driver.save_screenshot(os.path.join(out, "9-without-script.png"))


def browser(folder, profile, script):
    options = Options()
    options.binary_location = CHROMIUM
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu",
                 "--disable-dev-shm-usage", "--no-first-run",
                 "--user-data-dir=" + os.path.join(folder, profile),
                 "--window-size=500,860"):
        options.add_argument(flag)
    if not script:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(WAIT_SECONDS)
    driver.set_script_timeout(WAIT_SECONDS)
    # A headless window is at least 500 px wide: the phone's screen is emulated instead.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": PHONE_WIDTH, "height": 800, "deviceScaleFactor": 2,
                            "mobile": False})
    return driver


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
        long_source = os.path.join(folder, "long.txt")
        with open(long_source, "w", encoding="utf-8") as text:
            text.write(LONG_SOURCE)
        subprocess.run([args.qlgen, long_source], check=True, capture_output=True, timeout=30)
        server, port = start_server(
            args.qlserve, ["animals=" + source + ".dql", "long=" + long_source + ".dql"], folder)
        driver = None
        try:
            driver = browser(folder, "profile", True)
            run(Page(driver, f"http://127.0.0.1:{port}", args.out))
            driver.quit()
            driver = browser(folder, "profile-without-script", False)
            run_without_script(driver, f"http://127.0.0.1:{port}", args.out)
        finally:
            if driver is not None:
                driver.quit()
            stop_server(server)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
