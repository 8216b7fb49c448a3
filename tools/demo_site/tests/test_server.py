"""Tests of the demo community site: run the server on a free port and speak HTTP to it."""

import http.client
import json
import os
import re
import subprocess
import sys
import unittest
from html.parser import HTMLParser

SERVER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "server.py")
sys.path.insert(0, os.path.dirname(SERVER))
import site_data  # noqa: E402


class Anchors(HTMLParser):
    """Every anchor of a page: its attributes and its text."""

    def __init__(self):
        super().__init__()
        self.anchors = []
        self._open = None

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self._open = {"attrs": dict(attrs), "text": ""}
            self.anchors.append(self._open)

    def handle_data(self, data):
        if self._open is not None:
            self._open["text"] += data

    def handle_endtag(self, tag):
        if tag == "a":
            self._open = None


def anchors_of(html_text):
    parser = Anchors()
    parser.feed(html_text)
    return parser.anchors


class ServerProcess:
    def __init__(self, *args):
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", *args],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        first = self.process.stdout.readline()
        match = re.fullmatch(r"PORT (\d+)\n", first)
        if not match:
            self.stop()
            raise AssertionError(f"first line was {first!r}")
        self.port = int(match.group(1))

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()

    def request(self, method, path, host="www.citybbs.test", body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        all_headers = {"Host": host}
        if body is not None:
            all_headers["Content-Type"] = "application/x-www-form-urlencoded"
        all_headers.update(headers or {})
        connection.putrequest(method, path, skip_host=True)
        for name, value in all_headers.items():
            connection.putheader(name, value)
        data = body.encode("utf-8") if body is not None else None
        if data is not None:
            connection.putheader("Content-Length", str(len(data)))
        connection.endheaders(data)
        response = connection.getresponse()
        payload = response.read()
        connection.close()
        return response, payload

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def login(self, host="www.citybbs.test", user="demo", password="demo123"):
        response, _ = self.request("POST", "/User/Login", host=host, body=f"username={user}&password={password}")
        return response

    def record(self):
        _, payload = self.get("/__record")
        return json.loads(payload)


class DemoSiteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.site = ServerProcess()

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()

    def setUp(self):
        self.site.get("/__reset")

    def session_cookie(self, host="shaoxing.citybbs.test"):
        response = self.site.login(host=host)
        self.assertEqual(response.status, 303)
        cookie = response.getheader("Set-Cookie")
        return cookie.split(";")[0]

    def test_binds_loopback_only(self):
        # Listening sockets of /proc/net/tcp: local address (hex IPv4, hex port), state 0A.
        listening = []
        with open("/proc/net/tcp") as table:
            for line in table.readlines()[1:]:
                fields = line.split()
                address, port = fields[1].split(":")
                if int(port, 16) == self.site.port and fields[3] == "0A":
                    listening.append(address)
        self.assertEqual(listening, ["0100007F"])

    def test_answers_any_host(self):
        for host in ["www.citybbs.test", "shaoxing.citybbs.test", "127.0.0.1:8080", "anything.example"]:
            with self.subTest(host=host):
                response, payload = self.site.get("/p1/", host=host)
                self.assertEqual(response.status, 200)
                self.assertIn("/shuo/detail/123", payload.decode("utf-8"))

    def test_login_flow(self):
        cases = [
            ("demo", "demo123", 303),
            ("demo", "wrong", 401),
            ("other", "demo123", 401),
            ("", "", 401),
        ]
        for user, password, status in cases:
            with self.subTest(user=user, password=password):
                response = self.site.login(user=user, password=password)
                self.assertEqual(response.status, status)
                if status == 303:
                    self.assertEqual(response.getheader("Location"), "/")
                    self.assertNotIn("ogin", response.getheader("Location"))
                    cookie = response.getheader("Set-Cookie")
                    self.assertIn("HttpOnly", cookie)
                    self.assertIn("Domain=citybbs.test", cookie)
                else:
                    self.assertIsNone(response.getheader("Set-Cookie"))
        self.assertEqual([entry["user"] for entry in self.site.record()["logins"]], ["demo"])

    def test_every_login_post_is_recorded_as_it_arrived(self):
        body = "username=%E5%BC%A0%E4%B8%89&password=P%40ss%3AW0rd%21&nickname=&extra=x+y"
        self.site.request("POST", "/User/Login", body=body)
        self.site.login()
        self.assertEqual(self.site.record()["forms"], [
            {"username": "张三", "password": "P@ss:W0rd!", "nickname": "", "extra": "x y"},
            {"username": "demo", "password": "demo123"},
        ])

    def test_login_page_reports_readiness_and_presses(self):
        _, plain = self.site.get("/User/Login")
        text = plain.decode("utf-8")
        for name in ("username", "password", "nickname"):
            self.assertIn(f'id="{name}"', text)
        self.assertIn("/__ready", text)
        self.assertNotIn("for (;;)", text)
        self.site.request("POST", "/__ready", body="1")
        self.site.request("POST", "/__click", body='{"x": 3, "y": 4, "button": 0}')
        self.assertEqual(self.site.request("POST", "/__click", body="{")[0].status, 400)
        self.site.request("POST", "/__field", body='{"field": "username", "value": "de"}')
        self.site.request("POST", "/__field", body='{"field": "username", "value": "dem"}')
        self.assertEqual(self.site.request("POST", "/__field", body='{"value": 1}')[0].status, 400)
        # Reports may arrive out of order: the one of the latest change on the page counts.
        self.site.request("POST", "/__field", body='{"field": "password", "value": "pw", "time": 20.5}')
        self.site.request("POST", "/__field", body='{"field": "password", "value": "p", "time": 10.25}')
        record = self.site.record()
        self.assertEqual((record["ready"], record["clicks"], record["fields"]),
                         (1, [{"x": 3, "y": 4, "button": 0}], {"username": "dem", "password": "pw"}))

    def test_login_page_is_a_form_that_submits_itself_only_on_request(self):
        _, plain = self.site.get("/User/Login")
        self.assertIn('action="/User/Login"', plain.decode("utf-8"))
        self.assertNotIn("submit()", plain.decode("utf-8"))
        self.assertNotIn("demo123", plain.decode("utf-8"))
        _, auto = self.site.get("/User/Login?auto=1")
        self.assertIn("submit()", auto.decode("utf-8"))
        self.assertIn('value="demo"', auto.decode("utf-8"))

    def test_home_greets_a_logged_in_user(self):
        cookie = self.session_cookie(host="www.citybbs.test")
        _, payload = self.site.get("/", headers={"Cookie": cookie})
        self.assertIn("欢迎你，demo", payload.decode("utf-8"))

    def test_listing_pages(self):
        host = "shaoxing.citybbs.test"
        for path in ["/p1/", "//p1/"]:
            with self.subTest(path=path):
                _, payload = self.site.get(path, host=host)
                hrefs = [a["attrs"]["href"] for a in anchors_of(payload.decode("utf-8"))]
                self.assertEqual(hrefs, [
                    "/", "/shuo/detail/123", f"http://{host}/shuo/detail/12", "/shuo/detail/123",
                    "/SHUO/DETAIL/55", "/shuo/detail/200", f"http://{host}/shuo/detail/300", "/p2/",
                    "http://elsewhere.invalid/news/1", "/shuo/list",
                ])
        _, payload = self.site.get("//p2/", host=host)
        hrefs = [a["attrs"]["href"] for a in anchors_of(payload.decode("utf-8"))]
        self.assertLess(hrefs.index("/shuo/detail/12"), hrefs.index("/shuo/detail/123"))
        for number in [3, 4, 99]:
            with self.subTest(page=number):
                response, payload = self.site.get(f"//p{number}/", host=host)
                self.assertEqual(response.status, 200)
                text = payload.decode("utf-8")
                self.assertGreater(len(anchors_of(text)), 0)
                self.assertNotIn("/shuo/detail/", text.lower())

    def test_pages_declare_utf8(self):
        for path in ["/p1/", "/shuo/detail/123", "/User/Login"]:
            with self.subTest(path=path):
                response, payload = self.site.get(path)
                self.assertIn("charset=utf-8", response.getheader("Content-Type"))
                self.assertIn('<meta charset="utf-8">', payload.decode("utf-8"))

    def test_post_pages_match_the_model(self):
        for post_id, post in site_data.POSTS.items():
            for number, record in enumerate(post["pages"], start=1):
                with self.subTest(post=post_id, page=number):
                    path = f"/shuo/detail/{post_id}" + ("" if number == 1 else f"?page={number}")
                    response, payload = self.site.get(path)
                    self.assertEqual(response.status, 200)
                    text = payload.decode("utf-8")
                    anchors = anchors_of(text)
                    titles = [a["attrs"].get("title") for a in anchors]
                    self.assertEqual(titles.count("顶"), record["bumps"])
                    self.assertEqual(titles.count("顶 "), record["decoys"])
                    next_links = re.findall(r'<a [^>]*href="([^"]*)"[^>]*><em>下一页<', text)
                    self.assertEqual(next_links, [f"/shuo/detail/{post_id}?page={n}" for n in record["next"]])
                    self.assertEqual('title="感谢' in text, record["thanked"])
        response, _ = self.site.get("/shuo/detail/300?page=9")
        self.assertEqual(response.status, 404)
        response, _ = self.site.get("/shuo/detail/777")
        self.assertEqual(response.status, 404)

    def test_bump_handlers_post_their_post_and_page(self):
        _, payload = self.site.get("/shuo/detail/300?page=3")
        handlers = [a["attrs"]["onclick"] for a in anchors_of(payload.decode("utf-8")) if a["attrs"].get("title") == "顶"]
        self.assertEqual(handlers, ["return ding(300, 3, 1, false);", "return ding(300, 3, 2, false);"])
        self.assertIn("'/shuo/ding'", payload.decode("utf-8"))
        _, payload = self.site.get("/shuo/detail/12")
        self.assertIn("alert(", payload.decode("utf-8"))

    def test_bumps_are_recorded_only_with_a_session(self):
        cookie = self.session_cookie()
        response, _ = self.site.request("POST", "/shuo/ding", host="shaoxing.citybbs.test",
                                        body="id=300&page=2&n=1", headers={"Cookie": cookie})
        self.assertEqual(response.status, 200)
        response, _ = self.site.request("POST", "/shuo/ding", host="shaoxing.citybbs.test", body="id=123&page=1&n=2")
        self.assertEqual(response.status, 401)
        response, _ = self.site.request("POST", "/shuo/ding", body="id=x&page=1&n=2", headers={"Cookie": cookie})
        self.assertEqual(response.status, 400)
        record = self.site.record()
        self.assertEqual([(b["post"], b["page"], b["anchor"], b["user"]) for b in record["bumps"]], [(300, 2, 1, "demo")])
        self.assertEqual([(b["post"], b["page"], b["anchor"]) for b in record["rejected"]], [(123, 1, 2)])

    def test_record_lists_visits_and_reset_clears(self):
        self.site.get("//p1/", host="jiaxing.citybbs.test")
        self.site.get("/shuo/detail/300?page=2", host="jiaxing.citybbs.test")
        visits = [(v["host"], v["path"]) for v in self.site.record()["visits"]]
        self.assertEqual(visits, [("jiaxing.citybbs.test", "//p1/"), ("jiaxing.citybbs.test", "/shuo/detail/300?page=2")])
        self.site.request("POST", "/__reset", body="")
        self.assertEqual(self.site.record(), {"bumps": [], "rejected": [], "visits": [], "logins": [], "forms": [],
                                              "clicks": [], "fields": {}, "ready": 0,
                                              "csp": {"bypassed": [], "violations": 0}, "pastesRefused": 0,
                                              "planted": []})

    def test_vendor_files(self):
        response, payload = self.site.get("/version.txt", host="vendor.example")
        self.assertEqual((response.status, payload), (200, b"1"))
        response, payload = self.site.get("/sm.html", host="vendor.example")
        self.assertEqual(response.status, 200)
        self.assertIn("使用说明", payload.decode("utf-8"))

    def test_hostile_host_header_is_not_echoed(self):
        _, payload = self.site.get("/p1/", host='evil"><script>x</script>')
        self.assertNotIn("<script>x", payload.decode("utf-8"))

    def test_expected_bumps_follow_the_first_next_page_only(self):
        self.assertEqual(site_data.expected_bumps(300), [(300, 1, 1), (300, 2, 1), (300, 3, 1), (300, 3, 2)])
        self.assertEqual(site_data.expected_bumps(200), [])
        self.assertEqual(site_data.expected_bumps(500), [])
        self.assertEqual(site_data.expected_bumps(123), [(123, 1, 1), (123, 1, 2)])


class AutoLoginFlagTest(unittest.TestCase):
    def test_hang_flag_gives_the_login_page_a_script_that_never_returns(self):
        site = ServerProcess("--hang-login")
        try:
            _, payload = site.get("/User/Login")
            self.assertIn("for (;;)", payload.decode("utf-8"))
        finally:
            site.stop()

    def test_flag_makes_the_plain_login_page_submit_itself(self):
        site = ServerProcess("--auto-login", "--auto-login-delay", "0.5", "--user", "u1", "--password", "p1")
        try:
            _, payload = site.get("/User/Login")
            text = payload.decode("utf-8")
            self.assertIn("submit()", text)
            self.assertIn(", 500);", text)
            self.assertEqual(site.login(user="u1", password="p1").status, 303)
            self.assertEqual(site.login(user="demo", password="demo123").status, 401)
        finally:
            site.stop()



class StrictPolicyTest(unittest.TestCase):
    """--strict-csp: every page under a strict policy, its scripts and styles files of
    the site, and an inline script that runs only where the policy is not in force."""

    @classmethod
    def setUpClass(cls):
        cls.site = ServerProcess("--strict-csp", "--auto-login")

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()

    def test_every_page_carries_the_policy_and_only_the_canary_is_inline(self):
        for path in ["/", "/p1/", "/shuo/detail/300", "/User/Login", "/sm.html", "/nowhere"]:
            with self.subTest(path=path):
                response, payload = self.site.get(path)
                policy = response.getheader("Content-Security-Policy")
                self.assertIn("script-src 'self'", policy)
                self.assertIn("style-src 'self'", policy)
                self.assertNotIn("unsafe", policy)
                text = payload.decode("utf-8")
                inline = re.findall(r"<script>(.*?)</script>", text, re.S)
                self.assertEqual(inline, ["navigator.sendBeacon('/__csp_bypassed', location.pathname);"])
                self.assertNotIn("<style", text)
                self.assertNotIn("onclick=", text)
                for src in re.findall(r'(?:src|href)="(/static/[^"]+)"', text):
                    asset, body = self.site.get(src)
                    self.assertEqual(asset.status, 200, src)
                    self.assertTrue(body)

    def test_bump_anchors_carry_their_data_and_the_script_binds_them(self):
        _, payload = self.site.get("/shuo/detail/300?page=3")
        text = payload.decode("utf-8")
        anchors = anchors_of(text)
        self.assertEqual([a["attrs"]["data-ding"] for a in anchors if a["attrs"].get("title") == "顶"],
                         ["300,3,1,false", "300,3,2,false"])
        script = re.search(r'<script src="(/static/[0-9a-f]+\.js)"></script>\s*</head>', text)
        self.assertIsNotNone(script)
        _, body = self.site.get(script.group(1))
        self.assertIn("a[data-ding]", body.decode("utf-8"))
        self.assertIn("'&alert='", body.decode("utf-8"))

    def test_canary_and_violations_are_recorded(self):
        self.site.get("/__reset")
        self.site.request("POST", "/__csp_violation", body="1")
        self.site.request("POST", "/__csp_bypassed", body="/p1/")
        self.assertEqual(self.site.record()["csp"], {"bypassed": ["/p1/"], "violations": 1})

    def test_bumps_note_whether_the_alert_was_the_pages_own(self):
        self.site.get("/__reset")
        cookie = DemoSiteTest.session_cookie(self)
        self.site.request("POST", "/shuo/ding", host="shaoxing.citybbs.test",
                          body="id=123&page=1&n=2&alert=replaced", headers={"Cookie": cookie})
        self.assertEqual(self.site.record()["bumps"][0]["alert"], "replaced")


class RefusePasteTest(unittest.TestCase):
    def test_login_page_cancels_pastes_into_the_nickname_and_says_so(self):
        site = ServerProcess("--refuse-paste")
        try:
            _, payload = site.get("/User/Login")
            text = payload.decode("utf-8")
            self.assertIn("getElementById('nickname').addEventListener('paste'", text)
            self.assertIn("e.preventDefault()", text)
            site.request("POST", "/__paste_refused", body="1")
            self.assertEqual(site.record()["pastesRefused"], 1)
        finally:
            site.stop()
        plain = ServerProcess()
        try:
            _, payload = plain.get("/User/Login")
            self.assertNotIn("paste", payload.decode("utf-8"))
        finally:
            plain.stop()


class BigListingTest(unittest.TestCase):
    def test_first_listing_page_holds_the_big_listing(self):
        server = ServerProcess("--big-listing", "50")
        try:
            connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            connection.request("GET", "//p1/")
            response = connection.getresponse()
            hrefs = [a["attrs"]["href"] for a in anchors_of(response.read().decode("utf-8"))]
            connection.close()
            posts = [h for h in hrefs if "/shuo/detail/" in h]
            self.assertEqual(len(posts), 50 + 45)
            first_seen = list(dict.fromkeys(posts))
            self.assertEqual(first_seen, [f"/shuo/detail/{100000 + i}" for i in range(50)])
        finally:
            server.stop()


class PlantedLinksTest(unittest.TestCase):
    def test_listing_pages_hold_the_planted_links_and_their_reports_are_recorded(self):
        server = ServerProcess("--planted-links")
        try:
            for page in ("//p1/", "//p2/"):
                _, payload = server.get(page, host="sx.citybbs.test")
                hrefs = [a["attrs"]["href"] for a in anchors_of(payload.decode("utf-8"))]
                planted = [h for h in hrefs if "/shuo/detail/" in h and not h.startswith(("/", "http://sx."))]
                self.assertEqual([h.split(":", 1)[0] for h in planted], ["file", "data", "javascript", "http"])
                self.assertIn("http://planted-sx.citybbs.test/shuo/detail/123", planted)
                self.assertIn("http://sx.citybbs.test/__planted?data", planted[1])
            _, payload = server.get("//p3/", host="sx.citybbs.test")
            self.assertNotIn("__planted", payload.decode("utf-8"))
            server.get("/__planted?javascript", host="sx.citybbs.test")
            self.assertEqual([(p["host"], p["query"]) for p in server.record()["planted"]],
                             [("sx.citybbs.test", "javascript")])
        finally:
            server.stop()


class StopMidPostTest(unittest.TestCase):
    def test_nth_post_is_cut_off_and_the_server_ends(self):
        server = ServerProcess("--stop-after-posts", "2")
        try:
            first = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            first.request("GET", "/shuo/detail/123")
            response = first.getresponse()
            self.assertEqual(response.status, 200)
            whole = response.read()
            self.assertIn("</html>", whole.decode("utf-8"))
            first.close()

            second = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
            second.request("GET", "/shuo/detail/12")
            response = second.getresponse()
            self.assertEqual(response.status, 200)
            with self.assertRaises(http.client.IncompleteRead):
                response.read()
            second.close()
            self.assertEqual(server.process.stdout.readline(), "STOPPED /shuo/detail/12\n")
            self.assertEqual(server.process.wait(timeout=10), 0)
            with self.assertRaises(OSError):
                http.client.HTTPConnection("127.0.0.1", server.port, timeout=5).request("GET", "/")
        finally:
            if server.process.poll() is None:
                server.stop()
            else:
                server.process.stdout.close()


if __name__ == "__main__":
    unittest.main()
