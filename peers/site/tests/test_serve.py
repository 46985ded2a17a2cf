"""The stand-in site as the player's browser meets it: started on a port the system picks."""

import configparser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "serve.py")
ROOT = os.path.join(HERE, "..", "..", "..")


def sample(path):
    """A sample settings file of the tree (";" starts a comment)."""
    ini = configparser.ConfigParser(interpolation=None, comment_prefixes=(";",), strict=False)
    ini.optionxform = str
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        ini.read_file(f)
    return ini


class SiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="zelk-site-")
        cls.pages = os.path.join(cls.temp, "site")
        shutil.copytree(os.path.join(HERE, ".."), cls.pages, ignore=shutil.ignore_patterns("tests", "*.py"))
        cls.log = os.path.join(cls.temp, "advice.log")
        port_file = os.path.join(cls.temp, "port")
        cls.server = subprocess.Popen([sys.executable, SERVE, "--dir", cls.pages, "--port", "0",
                                       "--port-file", port_file, "--advice-log", cls.log])
        for _ in range(100):
            if os.path.exists(port_file) or cls.server.poll() is not None:
                break
            time.sleep(0.05)
        if not os.path.exists(port_file):
            cls.server.kill()
            raise RuntimeError("the site did not start")
        with open(port_file) as f:
            cls.base = "http://127.0.0.1:" + f.read().strip()

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(timeout=10)
        shutil.rmtree(cls.temp)

    def fetch(self, path, data=None, content_type="application/x-www-form-urlencoded"):
        request = urllib.request.Request(self.base + path, data=data)
        if data is not None:
            request.add_header("Content-Type", content_type)
        try:
            with urllib.request.urlopen(request, timeout=10) as r:
                return r.status, r.headers.get("Content-Type"), r.read().decode("utf-8")
        except urllib.error.HTTPError as e:
            return e.code, e.headers.get("Content-Type"), e.read().decode("utf-8", "replace")

    def post(self, fields):
        return self.fetch("/advice.aspx", urllib.parse.urlencode(fields).encode("utf-8"))

    def advice(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def test_the_advice_page_is_a_page_with_the_games_form(self):
        status, kind, body = self.fetch("/advice.aspx?gameid=30")
        self.assertEqual(status, 200)
        self.assertTrue(kind.startswith("text/html"), kind)  # shown, not downloaded
        self.assertIn('name="gameid" value="30"', body)
        self.assertIn("<textarea", body)
        for query in ("", "?gameid=", "?gameid=0", "?gameid=65536", "?gameid=3x", "?gameid=%C2%B2",
                      "?gameid=-1"):
            status, kind, body = self.fetch("/advice.aspx" + query)
            self.assertEqual(status, 400, query)
            self.assertTrue(kind.startswith("text/html"), query)
            self.assertIn("gameid", body)

    def test_advice_sent_is_kept_and_bad_advice_is_refused_with_its_reason(self):
        before = len(self.advice())
        status, _, body = self.post({"gameid": "30", "kind": "投诉", "text": "牌局 <b>卡住</b>", "contact": "qq 1"})
        self.assertEqual(status, 200)
        self.assertIn("已收到", body)
        kept = self.advice()
        self.assertEqual(len(kept), before + 1)
        self.assertEqual((kept[-1]["gameid"], kept[-1]["kind"], kept[-1]["text"], kept[-1]["contact"]),
                         (30, "投诉", "牌局 <b>卡住</b>", "qq 1"))

        refusals = [
            ({"gameid": "30", "text": "   "}, 400, "请写下"),
            ({"gameid": "30", "text": "x" * 501}, 400, "最多"),
            ({"gameid": "30", "text": "ok", "contact": "a\nb"}, 400, "一行"),
            ({"gameid": "abc", "text": "ok"}, 400, "gameid"),
            ({"text": "ok"}, 400, "gameid"),
        ]
        for fields, code, reason in refusals:
            status, _, body = self.post(fields)
            self.assertEqual(status, code, fields)
            self.assertIn(reason, body, fields)
        # What the player wrote comes back escaped in the form, never as markup.
        _, _, body = self.post({"gameid": "30", "text": "<script>x</script>" + "y" * 600})
        self.assertNotIn("<script>x", body)
        self.assertIn("&lt;script&gt;", body)

        self.assertEqual(self.fetch("/advice.aspx", b"x" * 9000)[0], 413)
        self.assertEqual(self.fetch("/advice.aspx", b"gameid=30&text=ok", "text/plain")[0], 415)
        self.assertEqual(self.fetch("/advice.aspx", b"gameid=30&text=%FF")[0], 400)
        self.assertEqual(self.fetch("/shop.htm", b"gameid=30&text=ok")[0], 405)
        self.assertEqual(len(self.advice()), before + 1)

    def test_the_front_page_is_the_shop_and_folders_are_not_listed(self):
        status, kind, body = self.fetch("/")
        self.assertEqual(status, 200)
        self.assertTrue(kind.startswith("text/html"), kind)
        self.assertIn("商城", body)
        self.assertEqual(self.fetch("/shop.htm?clothesid=3")[0], 200)
        self.assertEqual(self.fetch("/advert/")[0], 404)
        self.assertEqual(self.fetch("/../advice.log")[0], 404)

    def test_every_page_the_clients_sample_names_is_on_this_site_at_the_halls_address(self):
        # The hall names the site for the live game (AdvertHost); the client's own settings must
        # name the same site, and pages it has, or the player meets blank areas (the replay's
        # advert page above all, which nothing else names).
        site = sample("peers/hall/zelk-hall.ini")["Room"]["AdvertHost"]
        client = sample("cardgame/zelk/zelk.ini")
        pages = {key: client["ADVERT"][key] for key in ("Help", "Shop", "ReplayPage")}
        pages["ClothesShop"] = client["Service"]["ClothesShop"]
        for key, url in pages.items():
            with self.subTest(key=key):
                parts = urllib.parse.urlsplit(url)
                self.assertEqual((parts.scheme, parts.netloc), ("http", site), url)
                status, kind, _ = self.fetch(parts.path)
                self.assertEqual(status, 200, url)
                self.assertTrue(kind.startswith("text/html"), kind)
        for key in ("AdviceHost", "ShopHost"):
            self.assertEqual(client["Service"][key], site, key)


if __name__ == "__main__":
    unittest.main()
