#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 QuiverBolt developers
# SPDX-License-Identifier: MIT
"""Screenshots of the rating pages for the README, from a rating of made-up
players (quiverbolt-rating seed): a player's link as the game opens it, on a
desktop, on an 800 x 480 screen and on a phone 360 CSS pixels across.

    tools/rating_screenshots.py build/dev/server/quiverbolt-rating docs

Runs the server on a temporary database at 127.0.0.1:8391 and drives headless
Chromium through chromedriver (python3-selenium).
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

PORT = 8391
SIZES = {"rating-desktop.png": (1280, 800), "rating-800x480.png": (800, 480),
         "rating-360x720.png": (360, 720)}


def main():
    server, folder = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="quiverbolt-screenshots-")
    database = "sqlite:" + os.path.join(work, "rating.db")
    subprocess.run([server, "seed", "--players", "300", "--database", database], check=True)
    process = subprocess.Popen([server, "serve", "--listen", "127.0.0.1:%d" % PORT,
                                "--database", database], stderr=subprocess.DEVNULL)
    try:
        url = "http://127.0.0.1:%d/" % PORT
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        for _ in range(100):
            try:
                listing = json.load(opener.open(url + "api/v1/ratings/m"))
                break
            except OSError:
                time.sleep(0.1)
        # A player some way down, whose row the link has to scroll to.
        link = url + "rating/m?player=%d#you" % listing["players"][23]["id"]
        for name, (width, height) in SIZES.items():
            options = webdriver.ChromeOptions()
            for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                         "--no-proxy-server", "--window-size=%d,%d" % (width, height),
                         "--user-data-dir=" + tempfile.mkdtemp(dir=work)]:
                options.add_argument(flag)
            browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
            try:
                browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": width, "height": height,
                                         "deviceScaleFactor": 1, "mobile": False})
                browser.get(link)
                browser.save_screenshot(os.path.join(folder, name))
            finally:
                browser.quit()
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    main()
