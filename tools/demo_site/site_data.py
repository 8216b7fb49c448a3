"""The demo site's content: listing pages and posts, as plain data.

Every city host serves the same content. Listing pages hold post links in the
shapes the program meets on the real sites; posts carry bump anchors ("顶"),
next-page anchors and, for some, the thanked marker.
"""

# Listing pages 1 and 2; pages beyond the last hold no post links. Each entry is
# (href, text); "{host}" is replaced by the request's host so that some links are
# absolute.
LISTING_PAGES = {
    1: [
        ("/", "首页"),
        ("/shuo/detail/123", "说说 123"),
        ("http://{host}/shuo/detail/12", "说说 12"),        # inside 123's address
        ("/shuo/detail/123", "说说 123 (再次)"),             # duplicate
        ("/SHUO/DETAIL/55", "大写的说说"),                   # marker in capitals
        ("/shuo/detail/200", "已感谢的说说"),                 # thanked
        ("http://{host}/shuo/detail/300", "三页的说说"),      # chain of three pages
        ("/p2/", "下一页"),
        ("http://elsewhere.invalid/news/1", "别处的新闻"),
        ("/shuo/list", "说说列表"),
    ],
    2: [
        ("/", "首页"),
        ("/shuo/detail/12", "说说 12"),
        ("/shuo/detail/123", "说说 123"),                    # 12 first: both stored
        ("/shuo/detail/400", "两页的说说"),
        ("/shuo/detail/500", "没有顶的说说"),
        ("/shuo/detail/12", "说说 12 (再次)"),
        ("/p1/", "上一页"),
        ("/p3/", "下一页"),
    ],
}

# Anchors on every page beyond the last listing page: none of them is a post link.
EMPTY_LISTING = [("/", "首页"), ("/p1/", "第一页"), ("/shuo/list", "说说列表")]

# A post: a list of its pages. Each page: bumps (how many anchors titled exactly
# "顶"; with alert=True their handler also raises an alert), decoys (anchors titled
# "顶 " that must not be clicked), next (page numbers the page's next-page anchors
# lead to, in document order; only the first is meant to be followed), thanked.
POSTS = {
    123: {"pages": [{"bumps": 2, "decoys": 1, "alert": False, "next": [], "thanked": False}]},
    12: {"pages": [{"bumps": 1, "decoys": 0, "alert": True, "next": [], "thanked": False}]},
    200: {"pages": [{"bumps": 1, "decoys": 0, "alert": False, "next": [2], "thanked": True},
                    {"bumps": 1, "decoys": 0, "alert": False, "next": [], "thanked": False}]},
    300: {"pages": [{"bumps": 1, "decoys": 0, "alert": True, "next": [2], "thanked": False},
                    {"bumps": 1, "decoys": 1, "alert": False, "next": [3, 9], "thanked": False},
                    {"bumps": 2, "decoys": 0, "alert": False, "next": [], "thanked": False}]},
    400: {"pages": [{"bumps": 1, "decoys": 0, "alert": False, "next": [2], "thanked": False},
                    {"bumps": 1, "decoys": 0, "alert": True, "next": [], "thanked": False}]},
    500: {"pages": [{"bumps": 0, "decoys": 1, "alert": False, "next": [], "thanked": False}]},
}


BIG_LISTING_FIRST_ID = 100000


def big_listing(count):
    """A listing page of count post links with equal-length numbers (so that no
    address lies inside another), each linked a second time five links later, and
    an unrelated link after every third: count links to store, in this order."""
    anchors = []
    for i in range(count):
        anchors.append((f"/shuo/detail/{BIG_LISTING_FIRST_ID + i}", f"说说 {i}"))
        if i % 3 == 0:
            anchors.append((f"/news/{i}", "新闻"))
        if i >= 5:
            anchors.append((f"/shuo/detail/{BIG_LISTING_FIRST_ID + i - 5}", "再次"))
    return anchors


def planted_links(host):
    """Links that someone on the way could plant in a listing page sent over plain
    HTTP, each holding the post marker: a local file, a page of inline data and a
    script address (both report to /__planted if their script ever runs), and a page
    of another host (which the demo site serves too: its visit names that host)."""
    report = f"http://{host}/__planted"
    return [
        ("file:///etc/passwd#/shuo/detail/1", "本地文件"),
        (f"data:text/html,<script>new Image().src='{report}?data'</script><!--/shuo/detail/-->", "数据页"),
        (f"javascript:new Image().src='{report}?javascript';/*/shuo/detail/*/void 0", "脚本"),
        (f"http://planted-{host}/shuo/detail/123", "别的网站"),
    ]


def post_page(post_id, page):
    """The page record of a post, or None when the post or page does not exist."""
    post = POSTS.get(post_id)
    if post is None or page < 1 or page > len(post["pages"]):
        return None
    return post["pages"][page - 1]


def expected_bumps(post_id):
    """Bumps a visit of the post is meant to make: (post, page, anchor) for every
    "顶" of every page of the chain followed through the first next-page anchor;
    none when the post's first page is thanked."""
    bumps = []
    page = 1
    first = post_page(post_id, 1)
    if first is None or first["thanked"]:
        return bumps
    seen = set()
    while page is not None and page not in seen:
        seen.add(page)
        record = post_page(post_id, page)
        if record is None:
            break
        bumps.extend((post_id, page, n) for n in range(1, record["bumps"] + 1))
        page = record["next"][0] if record["next"] else None
    return bumps


def model():
    """The whole content as JSON-ready data, for tests that compute expectations."""
    return {
        "listing": {str(n): [href for href, _ in anchors] for n, anchors in LISTING_PAGES.items()},
        "posts": {str(pid): post["pages"] for pid, post in POSTS.items()},
        "expectedBumps": {str(pid): [list(b) for b in expected_bumps(pid)] for pid in POSTS},
    }
