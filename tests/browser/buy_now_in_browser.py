#!/usr/bin/python3
"""The Buy Now pages in a real browser, against a stand-in PayPal.

Pages are made for a job as the window makes them (Run.bat through the real
batch interpreter and encryption tool, then every apostrophe turned into a
blank), opened in headless Chromium, and their button pressed. The stand-in
PayPal on 127.0.0.1 receives the POST, decrypts the button with the stand-in
PayPal key, checks the seller's signature and compares every variable with
the job and the product. Chromium reaches www.paypal.com and
www.sandbox.paypal.com only as the stand-in and resolves no other host, so
nothing leaves the machine, and the button image on PayPal's image host is
always missing: the button must work from its text alone.

A third folder first gets its products' PayPal Payment Links from the real
`dodediz-job links` against the stand-in PayPal REST API
(tests/support/standin_paypal_api.py); its pages then carry a "Pay with
PayPal" link, which Chromium follows to the stand-in's hosted checkout page
of that product.

  buy_now_in_browser.py MAKE_PAGES INTERPRETER MAKE_DEMO JOB_TOOL
"""

import json

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
from standin_paypal import RESPONSE_TITLE, StandInPayPal, spki_sha256  # noqa: E402

STANDIN_API = Path(__file__).resolve().parent.parent / "support" / "standin_paypal_api.py"

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

SETTINGS = {
    "PayPalUsername": b"seller-browser@example.com",
    "cert_id": b"TESTONLYCERTID",
    "Location": b"GB",
    "shipping": b"-1",
    "Currency": b"GBP",
    "ReturnUrl": b"https://example.com/thanks?order=1&x=2",
    "CancelUrl": b"https://example.com/cancel",
}

# name, id, amount as the job file holds them; the amounts are written as
# the job file writes them, so they read back unchanged.
PRODUCTS = [
    (b"Red mug", b"MUG-1", b"12.5"),
    ("Caf\u00e9 cr\u00e8me \u2615 \u00fcber".encode(), b"MUG-2", b"8.5"),
    (b"Caf\xe9 \x80 au lait", b"MUG-3", b"0.99"),  # windows-1252: e acute, euro sign
    (b"Tom & Jerry's <\"Best\"> 50% mug", b"MUG-4", b"1234.5"),
]

failures = []


def fail(what):
    print("FAIL:", what)
    failures.append(what)


def write_job(path: Path):
    lines = [b"[Project Info]", b"TotalItems=%d" % (len(PRODUCTS) - 1)]
    lines += [key.encode() + b"=" + value for key, value in SETTINGS.items()]
    for i, (name, pid, amount) in enumerate(PRODUCTS):
        lines += [b"", b"[Product %d]" % i, b"Name=" + name, b"Id=" + pid, b"Amount=" + amount]
    path.write_bytes(b"\r\n".join(lines))


def expected_variables(name: bytes, pid: bytes, amount: bytes) -> dict:
    """What PayPal must find in the button: the job's settings and the
    product's fields. A double quote cannot stand inside the batch line's
    quoted argument, so the window writes it as a blank."""
    variables = {
        b"cmd": b"_xclick",
        b"business": SETTINGS["PayPalUsername"],
        b"item_name": name.replace(b'"', b" "),
        b"item_number": pid,
        b"amount": amount,
        b"currency_code": SETTINGS["Currency"],
        b"lc": SETTINGS["Location"],
        b"cert_id": SETTINGS["cert_id"],
        b"no_shipping": b"0" if SETTINGS["shipping"] == b"-1" else b"1",
        b"no_note": b"1",
        b"return": SETTINGS["ReturnUrl"],
        b"cancel_return": SETTINGS["CancelUrl"],
        b"bn": b"PP-BuyNowBF",
    }
    if any(b >= 0x80 for b in name):
        try:
            name.decode("utf-8")
            variables[b"charset"] = b"utf-8"
        except UnicodeDecodeError:
            variables[b"charset"] = b"windows-1252"
    return variables


def shown_name(name: bytes) -> str:
    """The product name as the page shows it."""
    try:
        text = name.decode("utf-8")
    except UnicodeDecodeError:
        text = name.decode("cp1252")
    return text.replace('"', " ")


def page_file(folder: Path, name: bytes) -> Path:
    file_name = bytes(b" "[0] if c in b'"\r\n\\/:' else c for c in name) + b".htm"
    return Path(os.fsdecode(os.path.join(os.fsencode(folder), file_name)))


def make_pages(folder: Path, make_pages_program: str, interpreter: str, sandbox: bool, said="All Done !\n",
               api_url=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DODEDIZ_SANDBOX", "DODEDIZ_KEY_PASSPHRASE", "DODEDIZ_PAYPAL_API_URL")}
    if sandbox:
        env["DODEDIZ_SANDBOX"] = "1"
    # The links of the stand-in's server are PayPal's own for these pages.
    if api_url:
        env["DODEDIZ_PAYPAL_API_URL"] = api_url
    run = subprocess.run([make_pages_program, "job.vjb", interpreter], cwd=folder, env=env,
                         capture_output=True, text=True, timeout=60)
    if run.returncode != 0 or run.stdout != said:
        fail(f"making the pages in {folder.name}: exit code {run.returncode}, {run.stdout!r}, {run.stderr!r}")


def check_page_file(page: Path):
    content = page.read_bytes()
    if b"'" in content:
        fail(f"{page.name}: an apostrophe is left in the page")
    tidy = subprocess.run(["tidy", "-errors", "-q", str(page)], capture_output=True, text=True)
    # tidy: 0 clean, 1 warnings only, 2 errors.
    if tidy.returncode >= 2 or "Error:" in tidy.stderr:
        fail(f"{page.name}: tidy finds errors: {tidy.stderr}")
    elif tidy.stderr:
        print(f"  note: tidy warns about {page.name}: {tidy.stderr.strip()}")


def make_links(folder: Path, job_tool: str, api_folder: Path):
    """Runs dodediz-job links in the folder against a stand-in PayPal REST
    API; returns the stand-in (to be ended with .stdin.close()), its port
    and its TLS certificate."""
    api = subprocess.Popen([sys.executable, str(STANDIN_API), str(api_folder), "--client-id", "browser-client",
                            "--client-secret", "browser-secret"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           text=True)
    started = json.loads(api.stdout.readline())
    env = dict(os.environ, DODEDIZ_PAYPAL_API_URL=f"https://127.0.0.1:{started['port']}",
               SSL_CERT_FILE=started["ca"], DODEDIZ_PAYPAL_CLIENT_ID="browser-client",
               DODEDIZ_PAYPAL_CLIENT_SECRET="browser-secret")
    run = subprocess.run([job_tool, "links", "job.vjb"], cwd=folder, env=env, capture_output=True, text=True,
                         errors="backslashreplace",
                         timeout=60)
    # The windows-1252 name is refused: PayPal takes UTF-8 only.
    if run.stdout != "made 3, changed 0, unchanged 0, deleted 0\n" or "is not UTF-8 text" not in run.stderr:
        fail(f"dodediz-job links: exit code {run.returncode}, {run.stdout!r}, {run.stderr!r}")
    if "browser-secret" in run.stdout + run.stderr:
        fail("dodediz-job links printed the client secret")
    return api, started["port"], api_folder / "cert.pem"


def follow_link(driver, page: Path, name: bytes, amount: bytes, api_port: int):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    label = os.fsencode(page.name).decode("utf-8", "backslashreplace") + " via its Payment Link"
    failures_before = len(failures)
    driver.get("file://" + urllib.parse.quote(os.fsencode(page)))
    links = driver.find_elements(By.CSS_SELECTOR, "a.paypal-link")
    try:
        name.decode("utf-8")
    except UnicodeDecodeError:
        # No link was made for it: the page has the Buy Now button alone.
        if links:
            fail(f"{label}: a page without a Payment Link shows one")
        return
    if len(links) != 1 or links[0].text != "Pay with PayPal" or not links[0].is_displayed():
        fail(f"{label}: the page has no usable Pay with PayPal link")
        return
    if not driver.find_elements(By.CSS_SELECTOR, "form input[type=image]"):
        fail(f"{label}: the Buy Now button is gone")
    links[0].click()
    try:
        WebDriverWait(driver, 20).until(lambda d: d.title == "Stand-in PayPal checkout")
    except Exception:
        fail(f"{label}: the link did not lead to the checkout: at {driver.current_url!r}, {driver.title!r}")
        return
    if not driver.current_url.startswith(f"https://127.0.0.1:{api_port}/ncp/payment/"):
        fail(f"{label}: the link led to {driver.current_url}")
    shown = driver.find_element(By.ID, "item").text
    if shown != shown_name(name).strip():
        fail(f"{label}: the checkout sells {shown!r}, not {shown_name(name)!r}")
    price = driver.find_element(By.ID, "price").text
    whole, _, cents = amount.decode().partition(".")
    if price != f"{whole}.{(cents + '00')[:2]} {SETTINGS['Currency'].decode()}":
        fail(f"{label}: the checkout asks {price!r} for {amount!r}")
    if len(failures) == failures_before:
        print(f"  ok: {label}")


def make_catalogue(folder: Path, job_tool: str, api_port: int):
    """The folder's catalogue page, as dodediz-job catalogue writes it."""
    env = {k: v for k, v in os.environ.items() if k not in ("DODEDIZ_SANDBOX", "DODEDIZ_KEY_PASSPHRASE")}
    env["DODEDIZ_PAYPAL_API_URL"] = f"https://127.0.0.1:{api_port}"
    run = subprocess.run([job_tool, "catalogue", "job.vjb"], cwd=folder, env=env, capture_output=True, text=True,
                         timeout=60)
    want = (f"index.html: {len(PRODUCTS)} products, {len(PRODUCTS) - 1} with a Payment Link, 1 with a Buy Now "
            "button, 0 that cannot be bought yet\n")
    if run.returncode != 0 or run.stdout != want:
        fail(f"dodediz-job catalogue: exit code {run.returncode}, {run.stdout!r}, {run.stderr!r}")
    tidy = subprocess.run(["tidy", "-errors", "-q", str(folder / "index.html")], capture_output=True, text=True)
    if tidy.returncode >= 2:
        fail(f"index.html is not valid HTML: {tidy.stderr}")


def catalogue_entry(driver, pid: bytes):
    from selenium.webdriver.common.by import By
    for entry in driver.find_elements(By.CSS_SELECTOR, "li"):
        if entry.find_element(By.CSS_SELECTOR, ".id").text == pid.decode():
            return entry
    return None


def buy_from_catalogue(driver, paypal: StandInPayPal, folder: Path, name: bytes, pid: bytes, amount: bytes,
                       api_port: int, keys: dict):
    """The catalogue's entry of the product: its link leads to its
    checkout, or its Buy Now button posts what its page would."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    label = f"the catalogue's {pid.decode()}"
    failures_before = len(failures)
    driver.get("file://" + urllib.parse.quote(str(folder / "index.html")))
    entry = catalogue_entry(driver, pid)
    if entry is None:
        fail(f"{label}: not in the catalogue")
        return
    links = entry.find_elements(By.CSS_SELECTOR, "a.pay")
    if links:
        if entry.find_elements(By.CSS_SELECTOR, "svg.qr") == []:
            fail(f"{label}: no QR code beside the link")
        links[0].click()
        try:
            WebDriverWait(driver, 20).until(lambda d: d.title == "Stand-in PayPal checkout")
        except Exception:
            fail(f"{label}: the link did not lead to the checkout: at {driver.current_url!r}")
            return
        if driver.find_element(By.ID, "item").text != shown_name(name).strip():
            fail(f"{label}: the checkout sells {driver.find_element(By.ID, 'item').text!r}")
        whole, _, cents = amount.decode().partition(".")
        if driver.find_element(By.ID, "price").text != f"{whole}.{(cents + '00')[:2]} {SETTINGS['Currency'].decode()}":
            fail(f"{label}: the checkout asks {driver.find_element(By.ID, 'price').text!r}")
    else:
        while not paypal.posts.empty():
            paypal.posts.get_nowait()
        entry.find_element(By.CSS_SELECTOR, "form button").click()
        try:
            post = paypal.next_post(timeout=20)
        except Exception:
            fail(f"{label}: no POST reached the stand-in")
            return
        if post.host != "www.paypal.com" or post.fields.get("cmd") != ["_s-xclick"]:
            fail(f"{label}: posted to {post.host} with {sorted(post.fields)}")
        try:
            lines = paypal.open_button(post.fields.get("encrypted", [""])[0], **keys)
        except ValueError as error:
            fail(f"{label}: {error}")
            return
        got = dict(line.split(b"=", 1) for line in lines if b"=" in line)
        want = expected_variables(name, pid, amount)
        for key in sorted(set(got) | set(want)):
            if got.get(key) != want.get(key):
                fail(f"{label}: {key.decode()} is {got.get(key)!r}, not {want.get(key)!r}")
    if len(failures) == failures_before:
        print(f"  ok: {label}")


def start_browser(paypal: StandInPayPal, profile: Path, spki_extra: str = ""):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", f"--user-data-dir={profile}",
                 # The two PayPal hosts are the stand-in; every other host is unknown.
                 f"--host-resolver-rules=MAP www.paypal.com 127.0.0.1:{paypal.port},"
                 f"MAP www.sandbox.paypal.com 127.0.0.1:{paypal.port},MAP * ~NOTFOUND,EXCLUDE 127.0.0.1",
                 # Only the stand-in's throwaway certificate is let through.
                 f"--ignore-certificate-errors-spki-list={paypal.spki_sha256}{spki_extra}"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER), options=options)


def buy(driver, paypal: StandInPayPal, page: Path, name: bytes, pid: bytes, amount: bytes, host: str,
        keys: dict):
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait

    label = os.fsencode(page.name).decode("utf-8", "backslashreplace") + " via " + host
    failures_before = len(failures)
    driver.get("file://" + urllib.parse.quote(os.fsencode(page)))
    heading = driver.find_element(By.TAG_NAME, "h1").text
    if heading != shown_name(name):
        fail(f"{label}: the page shows {heading!r}, not {shown_name(name)!r}")
    if driver.title != shown_name(name):
        fail(f"{label}: the title is {driver.title!r}")

    # The image cannot load: the button must still be seen, named and pressed.
    button = driver.find_element(By.CSS_SELECTOR, "form input[type=image]")
    if button.accessible_name != "Buy Now":
        fail(f"{label}: the button's accessible name is {button.accessible_name!r}")
    size = button.size
    if not button.is_displayed() or size["width"] < 20 or size["height"] < 10:
        fail(f"{label}: the button is not usable without its image: {size}")

    while not paypal.posts.empty():
        paypal.posts.get_nowait()
    button.click()
    try:
        post = paypal.next_post(timeout=20)
    except Exception:
        fail(f"{label}: no POST reached the stand-in")
        return
    WebDriverWait(driver, 20).until(lambda d: d.title == RESPONSE_TITLE)

    if post.host != host or post.path != "/cgi-bin/webscr":
        fail(f"{label}: posted to {post.host}{post.path}")
    if post.content_type != "application/x-www-form-urlencoded":
        fail(f"{label}: posted as {post.content_type}")
    if post.fields.get("cmd") != ["_s-xclick"]:
        fail(f"{label}: cmd is {post.fields.get('cmd')}")
    if set(post.fields) != {"cmd", "encrypted", "submit.x", "submit.y"}:
        fail(f"{label}: posted fields {sorted(post.fields)}")
    # A form sends its values' line ends as CR LF.
    encrypted = post.fields.get("encrypted", [""])[0]
    in_page = re.search(rb'name="encrypted" value="([^"]*)"', page.read_bytes())
    if not in_page or encrypted != in_page.group(1).decode().replace("\n", "\r\n"):
        fail(f"{label}: the posted button is not the one in the page")

    try:
        lines = paypal.open_button(encrypted, **keys)
    except ValueError as error:
        fail(f"{label}: {error}")
        return
    pairs = [line.split(b"=", 1) for line in lines]
    got = {pair[0]: pair[1] if len(pair) == 2 else None for pair in pairs}
    if len(got) != len(pairs):
        fail(f"{label}: a variable is given twice: {lines}")
    want = expected_variables(name, pid, amount)
    for key in sorted(set(got) | set(want)):
        if got.get(key) != want.get(key):
            fail(f"{label}: {key.decode()} is {got.get(key)!r}, not {want.get(key)!r}")
    # PayPal's checkout reads the item name in the charset the button names:
    # it must give the name as the seller typed it and the page shows it.
    charset = (got.get(b"charset") or b"windows-1252").decode()
    try:
        as_read = (got.get(b"item_name") or b"").decode(charset)
    except (LookupError, UnicodeDecodeError):
        as_read = None
    if as_read != shown_name(name):
        fail(f"{label}: in {charset} the item name reads {as_read!r}, not {shown_name(name)!r}")
    if len(failures) == failures_before:
        print(f"  ok: {label}")


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    make_pages_program, interpreter, make_demo, job_tool = (os.path.abspath(arg) for arg in sys.argv[1:])

    missing = [tool for tool in (CHROMIUM, CHROMEDRIVER) if not os.access(tool, os.X_OK)]
    missing += [tool for tool in ("tidy", "openssl") if not shutil.which(tool)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if missing:
        print("FAIL: not installed:", ", ".join(missing), "(scripts/ensure-deps.sh installs them)")
        return 1

    with tempfile.TemporaryDirectory() as temp:
        temp = Path(temp)
        live, sandbox, linked = temp / "live", temp / "sandbox", temp / "linked"
        subprocess.run([make_demo, str(live)], check=True, capture_output=True)
        shutil.copytree(live, sandbox)
        shutil.copytree(live, linked)
        for folder in (live, sandbox, linked):
            write_job(folder / "job.vjb")
        api, api_port, api_cert = make_links(linked, job_tool, temp / "stand-in-api")
        keys = {"paypal_cert": live / "paypal_cert_pem.txt", "paypal_key": live / "test-only" / "paypal_prvkey.pem",
                "seller_cert": live / "my-pubcert.pem"}

        started = time.monotonic()
        make_pages(live, make_pages_program, interpreter, sandbox=False)
        make_pages(sandbox, make_pages_program, interpreter, sandbox=True)
        make_pages(linked, make_pages_program, interpreter, sandbox=False,
                   said="All Done !\n\n1 product has no Payment Link that matches it: run dodediz-job links\n",
                   api_url=f"https://127.0.0.1:{api_port}")
        make_catalogue(linked, job_tool, api_port)
        # Nothing the seller's folder holds (the links file, Run.bat,
        # Run.log, the pages, the catalogue) carries the secret.
        for file in linked.rglob("*"):
            if file.is_file() and b"browser-secret" in file.read_bytes():
                fail(f"{file.name} holds the client secret")
        for folder in (live, sandbox, linked):
            for name, _, _ in PRODUCTS:
                page = page_file(folder, name)
                if page.exists():
                    check_page_file(page)
                else:
                    fail(f"no page {page.name} in {folder.name}")
        if failures:
            api.stdin.close()
            return 1
        print(f"pages made and checked in {time.monotonic() - started:.1f} s")

        started = time.monotonic()
        (temp / "stand-in").mkdir()
        with StandInPayPal(temp / "stand-in") as paypal:
            driver = start_browser(paypal, temp / "profile", "," + spki_sha256(api_cert))
            try:
                print(f"browser started in {time.monotonic() - started:.1f} s")
                for folder, host in ((live, "www.paypal.com"), (sandbox, "www.sandbox.paypal.com")):
                    for name, pid, amount in PRODUCTS:
                        buy(driver, paypal, page_file(folder, name), name, pid, amount, host, keys)
                # The pages with both: the button still posts, the link leads
                # to the product's checkout.
                for name, pid, amount in PRODUCTS:
                    buy(driver, paypal, page_file(linked, name), name, pid, amount, "www.paypal.com", keys)
                    follow_link(driver, page_file(linked, name), name, amount, api_port)
                # The catalogue of the same folder: a link for each but the
                # one without, whose Buy Now button posts.
                for name, pid, amount in PRODUCTS:
                    buy_from_catalogue(driver, paypal, linked, name, pid, amount, api_port, keys)
            finally:
                driver.quit()
                api.stdin.close()
                api.wait(timeout=10)
        print(f"browser part took {time.monotonic() - started:.1f} s")

    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print(f"PASS: {3 * len(PRODUCTS)} pages opened in Chromium posted their button to the stand-in PayPal, "
          f"{len(PRODUCTS) - 1} led to their Payment Link's checkout, and the catalogue's {len(PRODUCTS)} entries "
          "were bought from")
    return 0


if __name__ == "__main__":
    sys.exit(main())
