#!/usr/bin/env python3
"""A local demo community site for the city promoter.

Serves the same site for any Host header, so that a browser's host-resolver rules
can map every city host (and the vendor's host) to it. Bound to 127.0.0.1 only.

    python3 tools/demo_site/server.py --port 0 [--auto-login]

The first line on standard output is "PORT <n>". See README.md for the pages.
"""

import argparse
import hashlib
import hmac
import html
import json
import os
import re
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import site_data  # noqa: E402

SESSION_COOKIE = "citybbs_session"
MAX_FORM_BYTES = 4096


class SiteState:
    """Sessions and the record of what happened, shared by all request threads."""

    def __init__(self, user, password, auto_login, auto_delay):
        self.user = user
        self.password = password
        self.auto_login = auto_login
        self.auto_delay = auto_delay
        self.lock = threading.Lock()
        self.sessions = {}
        self.reset()

    def reset(self):
        with self.lock:
            self.bumps = []
            self.rejected = []
            self.visits = []
            self.logins = []
            self.forms = []
            self.clicks = []
            self.fields = {}
            self.field_times = {}
            self.ready = 0
            self.csp = {"bypassed": [], "violations": 0}
            self.pastes_refused = 0
            self.planted = []

    def credentials_match(self, user, password):
        # Both compared in constant time, and both always compared.
        user_ok = hmac.compare_digest(user.encode("utf-8"), self.user.encode("utf-8"))
        password_ok = hmac.compare_digest(password.encode("utf-8"), self.password.encode("utf-8"))
        return user_ok and password_ok

    def open_session(self, user):
        token = secrets.token_hex(16)
        with self.lock:
            self.sessions[token] = user
            self.logins.append({"user": user, "time": time.time()})
        return token

    def session_user(self, token):
        with self.lock:
            return self.sessions.get(token)

    def record(self):
        with self.lock:
            return {
                "bumps": list(self.bumps),
                "rejected": list(self.rejected),
                "visits": list(self.visits),
                "logins": list(self.logins),
                "forms": list(self.forms),
                "clicks": list(self.clicks),
                "fields": dict(self.fields),
                "ready": self.ready,
                "csp": {"bypassed": list(self.csp["bypassed"]), "violations": self.csp["violations"]},
                "pastesRefused": self.pastes_refused,
                "planted": list(self.planted),
            }


# The login form's fields stand where a test that clicks them expects them: page
# coordinates, top-left corner and size of each box.
LOGIN_FIELDS = {
    "username": (120, 90, 240, 26),
    "password": (120, 130, 240, 26),
    "nickname": (120, 170, 240, 26),
}
LOGIN_SUBMIT = (120, 210, 80, 28)

# The login page reports, to /__ready, that it is loaded and ready for input, and every
# mouse press on it, to /__click, with its page coordinates (a test measures where the
# page lies on the screen with it), and each field's value as it changes, to /__field
# (what the page holds before the form is sent; each change carries its time on the
# page, since the reports may arrive out of order and only the latest counts).
LOGIN_PAGE_SCRIPT = """addEventListener('mousedown', function (e) {
  navigator.sendBeacon('/__click', JSON.stringify({x: e.clientX, y: e.clientY, button: e.button}));
});
addEventListener('load', function () { navigator.sendBeacon('/__ready', '1'); });
addEventListener('input', function (e) {
  navigator.sendBeacon('/__field', JSON.stringify({field: e.target.id, value: e.target.value, time: e.timeStamp}));
});"""

# With --refuse-paste the login page cancels every paste into its nickname field (and
# tells /__paste_refused): a page that refuses a paste must get none.
REFUSE_PASTE_SCRIPT = """document.getElementById('nickname').addEventListener('paste', function (e) {
  e.preventDefault();
  navigator.sendBeacon('/__paste_refused', '1');
});"""

# A page that stops answering once it has loaded: its script never returns.
HANG_SCRIPT = "addEventListener('load', function () { setTimeout(function () { for (;;) {} }, 300); });"


def login_style():
    rules = ["body{margin:0;font:14px sans-serif}", "h1{position:absolute;left:120px;top:20px;margin:0;font-size:22px}"]
    for name, (left, top, width, height) in LOGIN_FIELDS.items():
        rules.append(f"#{name}{{position:absolute;left:{left}px;top:{top}px;width:{width}px;height:{height}px;"
                     "box-sizing:border-box;margin:0;font:14px sans-serif}")
        rules.append(f"label[for={name}]{{position:absolute;left:10px;top:{top + 4}px}}")
    left, top, width, height = LOGIN_SUBMIT
    rules.append(f"#send{{position:absolute;left:{left}px;top:{top}px;width:{width}px;height:{height}px}}")
    rules.append(".error{position:absolute;left:120px;top:250px;color:#c00}")
    return "".join(rules)


def page_html(title, body, head_extra=""):
    return (
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        f"<title>{html.escape(title)}</title>{head_extra}</head>\n<body>\n{body}\n</body></html>\n"
    )


# With --strict-csp every page is sent with a strict content-security policy: no
# inline script or style, no eval, scripts and styles from the site itself only. The
# site's own scripts then come as files (/static/), bump anchors carry their data in
# attributes, and every page holds an inline script that may not run: if it does, it
# tells /__csp_bypassed, and the policy was not in force. The policy's reports of what
# it blocked (that inline script, every time) are counted at /__csp_violation.
STRICT_CSP = ("default-src 'self'; script-src 'self'; style-src 'self'; object-src 'none'; base-uri 'none'; "
              "form-action 'self'; frame-ancestors 'none'")
CSP_REPORTER = """document.addEventListener('securitypolicyviolation', function () {
  navigator.sendBeacon('/__csp_violation', '1');
});"""
CSP_CANARY = "<script>navigator.sendBeacon('/__csp_bypassed', location.pathname);</script>"

# The bump handler of strict pages: the same request, started from a listener the
# page binds to anchors with a data-ding attribute; it also says whether the page's
# alert was its own or one put in its place.
STRICT_BUMP_SCRIPT = """function ding(id, page, n, withAlert) {
  var own = /\\[native code\\]/.test(Function.prototype.toString.call(window.alert));
  var request = new XMLHttpRequest();
  request.open('POST', '/shuo/ding', false);
  request.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
  request.send('id=' + id + '&page=' + page + '&n=' + n + '&alert=' + (own ? 'native' : 'replaced'));
  if (withAlert) alert(request.status == 200 ? '顶成功' : '请先登录');
  return false;
}
document.addEventListener('click', function (event) {
  var target = event.target;
  var anchor = target && target.closest ? target.closest('a[data-ding]') : null;
  if (!anchor) return;
  event.preventDefault();
  var d = anchor.getAttribute('data-ding').split(',');
  ding(d[0], d[1], d[2], d[3] === 'true');
});"""

BUMP_SCRIPT = """<script>
function ding(id, page, n, withAlert) {
  // Synchronous, so that the bump is on the server before the click handler returns.
  var request = new XMLHttpRequest();
  request.open('POST', '/shuo/ding', false);
  request.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
  request.send('id=' + id + '&page=' + page + '&n=' + n);
  if (withAlert) alert(request.status == 200 ? '顶成功' : '请先登录');
  return false;
}
</script>"""


def post_body(post_id, page_number, record, strict=False):
    parts = [f"<h1>说说 {post_id}</h1>", f"<p>第 {page_number} 页</p>", '<a href="/">首页</a>']
    if record["thanked"]:
        parts.append('<span class="thanks" title="感谢楼主的分享">已感谢</span>')
    # Anchors titled "顶 " (a trailing blank) look like bump anchors but are not.
    def handler(n, alert):
        if strict:
            return f'data-ding="{post_id},{page_number},{n},{alert}"'
        return f'onclick="return ding({post_id}, {page_number}, {n}, {alert});"'

    decoys = [f'<p><a href="javascript:;" title="顶 " {handler(0, "false")}>顶 </a></p>'] * record["decoys"]
    if record["bumps"] == 0:
        parts.extend(decoys)
    alert = "true" if record["alert"] else "false"
    for n in range(1, record["bumps"] + 1):
        parts.append(
            f'<p>回复 {n}: <a href="javascript:;" title="顶" {handler(n, alert)}>顶</a></p>'
        )
        if n == 1:
            parts.extend(decoys)
    for target in record["next"]:
        parts.append(f'<a class="next" href="/shuo/detail/{post_id}?page={target}"><em>下一页</em></a>')
    parts.append('<a href="/p1/">返回列表</a>')
    return "\n".join(parts)


class Handler(BaseHTTPRequestHandler):
    server_version = "CityBBSDemo/1"
    protocol_version = "HTTP/1.1"

    @property
    def state(self):
        return self.server.state

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)

    # --- helpers ---------------------------------------------------------------

    def host(self):
        host = self.headers.get("Host", "127.0.0.1")
        # A Host header is echoed into absolute links: keep it to host-name characters.
        return host if re.fullmatch(r"[A-Za-z0-9.\-:\[\]]{1,253}", host) else "127.0.0.1"

    def split_path(self):
        path, _, query = self.path.partition("?")
        # "//p1/" is how the program asks for listing pages: collapse doubled slashes.
        path = "/" + path.lstrip("/")
        return path, parse_qs(query)

    def session_user(self):
        for part in self.headers.get("Cookie", "").split(";"):
            name, _, value = part.strip().partition("=")
            if name == SESSION_COOKIE:
                return self.state.session_user(value)
        return None

    @property
    def strict(self):
        return self.server.strict_csp

    def asset(self, suffix, text):
        """The address of a file of the site holding the text (strict pages)."""
        name = hashlib.sha256(text.encode("utf-8")).hexdigest()[:16] + suffix
        with self.state.lock:
            self.server.assets[name] = text
        return f"/static/{name}"

    def script(self, code):
        """A script of the page: inline, or on strict pages a file of the site."""
        if self.strict:
            return f'<script src="{self.asset(".js", code)}"></script>'
        return f"<script>{code}</script>"

    def style(self, rules):
        if self.strict:
            return f'<link rel="stylesheet" href="{self.asset(".css", rules)}">'
        return f"<style>{rules}</style>"

    def page(self, title, body, head_extra=""):
        if self.strict:
            head_extra = self.script(CSP_REPORTER) + head_extra
            body = body + "\n" + CSP_CANARY
        return page_html(title, body, head_extra)

    def send(self, status, body, content_type="text/html; charset=utf-8", headers=()):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if self.strict and content_type.startswith("text/html"):
            self.send_header("Content-Security-Policy", STRICT_CSP)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def note_visit(self, path):
        if path.startswith("/__"):
            return
        # The request line as sent: the server has already collapsed a leading "//".
        words = self.requestline.split()
        target = words[1] if len(words) >= 2 else self.path
        visit = {"method": self.command, "host": self.host(), "path": target,
                 "user": self.session_user(), "time": time.time()}
        with self.state.lock:
            self.state.visits.append(visit)

    def read_form(self):
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            return None
        if length < 0 or length > MAX_FORM_BYTES:
            return None
        raw = self.rfile.read(length).decode("utf-8", "replace")
        return {key: values[0] for key, values in parse_qs(raw, keep_blank_values=True).items()}

    # --- pages -------------------------------------------------------------------

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path, query = self.split_path()
        self.note_visit(path)
        if path == "/":
            return self.home()
        if path == "/User/Login":
            return self.login_form(query.get("auto", [""])[0] == "1")
        match = re.fullmatch(r"/p(\d{1,6})/", path)
        if match:
            return self.listing(int(match.group(1)))
        match = re.fullmatch(r"/shuo/detail/(\d{1,9})", path)
        if match:
            try:
                page_number = int(query.get("page", ["1"])[0])
            except ValueError:
                page_number = 0
            return self.post(int(match.group(1)), page_number)
        match = re.fullmatch(r"/static/([0-9a-f]{16})\.(js|css)", path)
        if match:
            with self.state.lock:
                text = self.server.assets.get(match.group(1) + "." + match.group(2))
            if text is None:
                return self.send(404, "", "text/plain; charset=utf-8")
            kind = "text/javascript" if match.group(2) == "js" else "text/css"
            return self.send(200, text, kind + "; charset=utf-8")
        if path == "/version.txt":
            return self.send(200, "1", "text/plain; charset=utf-8")
        if path == "/sm.html":
            return self.send(200, self.page("使用说明", "<h1>使用说明</h1><p>登录后选择城市，点击“开 始 推 广”。</p>"))
        if path == "/__record":
            return self.send(200, json.dumps(self.state.record(), ensure_ascii=False), "application/json; charset=utf-8")
        if path == "/__model":
            return self.send(200, json.dumps(site_data.model(), ensure_ascii=False), "application/json; charset=utf-8")
        if path == "/__reset":
            self.state.reset()
            return self.send(200, "{}", "application/json")
        if path == "/__planted":
            # A planted link's script ran, or its page was asked for.
            with self.state.lock:
                self.state.planted.append({"host": self.host(), "query": self.path.partition("?")[2],
                                           "time": time.time()})
            return self.send(200, "", "text/plain; charset=utf-8")
        return self.send(404, self.page("找不到页面", "<p>页面不存在</p>"))

    def do_POST(self):
        path, _ = self.split_path()
        self.note_visit(path)
        if path == "/User/Login":
            return self.login_post()
        if path == "/shuo/ding":
            return self.ding()
        if path == "/__reset":
            self.state.reset()
            return self.send(200, "{}", "application/json")
        if path == "/__click":
            return self.note_click()
        if path == "/__field":
            return self.note_field()
        if path == "/__paste_refused":
            with self.state.lock:
                self.state.pastes_refused += 1
            return self.send(200, "{}", "application/json")
        if path in ("/__csp_bypassed", "/__csp_violation"):
            try:
                length = min(max(int(self.headers.get("Content-Length", "0")), 0), MAX_FORM_BYTES)
                text = self.rfile.read(length).decode("utf-8", "replace")
            except ValueError:
                text = ""
            with self.state.lock:
                if path == "/__csp_bypassed":
                    self.state.csp["bypassed"].append(text)
                else:
                    self.state.csp["violations"] += 1
            return self.send(200, "{}", "application/json")
        if path == "/__ready":
            with self.state.lock:
                self.state.ready += 1
                self.state.fields = {}  # a new page: its fields start empty
                self.state.field_times = {}
            return self.send(200, "{}", "application/json")
        return self.send(404, self.page("找不到页面", "<p>页面不存在</p>"))

    def note_click(self):
        try:
            length = min(max(int(self.headers.get("Content-Length", "0")), 0), MAX_FORM_BYTES)
            click = json.loads(self.rfile.read(length).decode("utf-8"))
            click = {key: int(click[key]) for key in ("x", "y", "button")}
        except (ValueError, KeyError, TypeError):
            return self.send(400, "{}", "application/json")
        with self.state.lock:
            self.state.clicks.append(click)
        return self.send(200, "{}", "application/json")

    def note_field(self):
        try:
            length = min(max(int(self.headers.get("Content-Length", "0")), 0), MAX_FORM_BYTES)
            change = json.loads(self.rfile.read(length).decode("utf-8"))
            field, value, moment = str(change["field"]), str(change["value"]), float(change.get("time", 0))
        except (ValueError, KeyError, TypeError):
            return self.send(400, "{}", "application/json")
        with self.state.lock:
            if moment >= self.state.field_times.get(field, 0):
                self.state.fields[field] = value
                self.state.field_times[field] = moment
        return self.send(200, "{}", "application/json")

    def home(self):
        user = self.session_user()
        greeting = f"<p>欢迎你，{html.escape(user)}</p>" if user else '<p><a href="/User/Login">登录</a></p>'
        self.send(200, self.page("城市社区", f"<h1>城市社区</h1>{greeting}<a href=\"/p1/\">说说</a>"))

    def login_form(self, auto, error=""):
        auto = auto or self.state.auto_login
        # Only the unattended demo fills the form in: its credential is the demo's own.
        user = html.escape(self.state.user, quote=True) if auto else ""
        password = html.escape(self.state.password, quote=True) if auto else ""
        script = ""
        if auto:
            delay = int(self.state.auto_delay * 1000)
            script = self.script(f"setTimeout(function(){{document.getElementById('login').submit();}}, {delay});")
        message = f'<p class="error">{html.escape(error)}</p>' if error else ""
        # A login and first-visit form: a new user also gives a nickname. The page that
        # submits itself (unattended demos) does not report to tests.
        body = (
            f"<h1>用户登录</h1>{message}"
            '<form id="login" method="post" action="/User/Login">'
            f'<label for="username">用户名</label><input id="username" name="username" value="{user}">'
            f'<label for="password">密码</label><input id="password" name="password" type="password" value="{password}">'
            '<label for="nickname">昵称</label><input id="nickname" name="nickname">'
            '<input id="send" type="submit" value="登录"></form>' + script
            + ("" if auto else self.script(LOGIN_PAGE_SCRIPT))
            + (self.script(REFUSE_PASTE_SCRIPT) if self.server.refuse_paste else "")
            + (self.script(HANG_SCRIPT) if self.server.hang_login else "")
        )
        self.send(200 if not error else 401, self.page("用户登录", body, self.style(login_style())))

    def login_post(self):
        form = self.read_form()
        if form is None:
            return self.login_form(False, "请求无效")
        # Exactly what arrived, every field as sent.
        with self.state.lock:
            self.state.forms.append(dict(form))
        user = form.get("username", "")
        if not self.state.credentials_match(user, form.get("password", "")):
            return self.login_form(False, "用户名或密码错误")
        token = self.state.open_session(user)
        cookie = f"{SESSION_COOKIE}={token}; Path=/; HttpOnly; SameSite=Lax"
        domain = self.cookie_domain()
        if domain:
            cookie += f"; Domain={domain}"
        self.send(303, self.page("登录成功", '<a href="/">首页</a>'), headers=[("Location", "/"), ("Set-Cookie", cookie)])

    def cookie_domain(self):
        # The session holds for every city host of the family: www.citybbs.test logs
        # in for shaoxing.citybbs.test too.
        host = self.host().rsplit(":", 1)[0] if not self.host().startswith("[") else ""
        labels = host.split(".")
        if len(labels) < 3 or all(label.isdigit() for label in labels):
            return ""
        return ".".join(labels[1:])

    def listing(self, number):
        anchors = site_data.LISTING_PAGES.get(number, site_data.EMPTY_LISTING)
        if number == 1 and self.server.big_listing:
            anchors = site_data.big_listing(self.server.big_listing)
        host = self.host()
        anchors = [(href.format(host=host), text) for href, text in anchors]
        if self.server.planted_links and number in site_data.LISTING_PAGES:
            planted = site_data.planted_links(host)
            anchors = planted[:2] + anchors + planted[2:]
        items = "\n".join(
            f'<li><a href="{html.escape(href, quote=True)}">{html.escape(text)}</a></li>' for href, text in anchors
        )
        self.send(200, self.page(f"说说 第{number}页", f"<h1>说说 第{number}页</h1><ul>\n{items}\n</ul>"))

    def post(self, post_id, page_number):
        record = site_data.post_page(post_id, page_number)
        if record is None:
            return self.send(404, self.page("找不到说说", "<p>说说不存在</p>"))
        bump = self.script(STRICT_BUMP_SCRIPT) if self.strict else BUMP_SCRIPT
        body = self.page(f"说说 {post_id}", post_body(post_id, page_number, record, self.strict), bump)
        if self.server.stop_after_posts and self.count_post_and_check_stop():
            return self.stop_mid_response(body)
        self.send(200, body)

    def count_post_and_check_stop(self):
        with self.state.lock:
            self.server.posts_served += 1
            return self.server.posts_served >= self.server.stop_after_posts

    def stop_mid_response(self, body):
        """The site goes down while a post is being sent: the header promises the
        whole page, half of it goes out, then the whole server process ends."""
        data = body.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[: len(data) // 2])
        self.wfile.flush()
        print(f"STOPPED {self.path}", flush=True)
        os._exit(0)

    def ding(self):
        form = self.read_form() or {}
        try:
            entry = {
                "post": int(form.get("id", "")),
                "page": int(form.get("page", "")),
                "anchor": int(form.get("n", "")),
            }
        except ValueError:
            return self.send(400, "{}", "application/json")
        entry["host"] = self.host()
        entry["time"] = time.time()
        if form.get("alert") in ("native", "replaced"):
            entry["alert"] = form["alert"]
        user = self.session_user()
        entry["user"] = user
        with self.state.lock:
            (self.state.bumps if user else self.state.rejected).append(entry)
        self.send(200 if user else 401, json.dumps({"ok": bool(user)}), "application/json")


def main(argv=None):
    parser = argparse.ArgumentParser(description="Local demo community site")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1; 0 picks a free one")
    parser.add_argument("--auto-login", action="store_true", help="the login page submits itself")
    parser.add_argument("--auto-login-delay", type=float, default=3.0, help="seconds before it does")
    parser.add_argument("--user", default=os.environ.get("DEMO_SITE_USER", "demo"))
    parser.add_argument("--password", default=os.environ.get("DEMO_SITE_PASSWORD", "demo123"))
    parser.add_argument("--verbose", action="store_true", help="log every request to standard error")
    parser.add_argument("--big-listing", type=int, default=0, metavar="N",
                        help="fault test: listing page 1 holds N post links, each linked twice")
    parser.add_argument("--stop-after-posts", type=int, default=0, metavar="N",
                        help="fault test: the N-th post page is cut off halfway and the server ends")
    parser.add_argument("--planted-links", action="store_true",
                        help="fault test: listing pages also hold links someone on the way could plant, each "
                             "holding the post marker: a local file, a data page, a script, another host")
    parser.add_argument("--hang-login", action="store_true",
                        help="fault test: the login page's script never returns once the page has loaded")
    parser.add_argument("--refuse-paste", action="store_true",
                        help="the login page cancels every paste into its nickname field")
    parser.add_argument("--strict-csp", action="store_true",
                        help="every page comes with a strict content-security policy (no inline script or style, "
                             "no eval); the site's scripts and styles are files of its own")
    args = parser.parse_args(argv)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.state = SiteState(args.user, args.password, args.auto_login, args.auto_login_delay)
    server.verbose = args.verbose
    server.stop_after_posts = max(0, args.stop_after_posts)
    server.big_listing = max(0, args.big_listing)
    server.hang_login = args.hang_login
    server.planted_links = args.planted_links
    server.strict_csp = args.strict_csp
    server.refuse_paste = args.refuse_paste
    server.assets = {}
    server.posts_served = 0
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
