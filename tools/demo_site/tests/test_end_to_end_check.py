"""The end-to-end checker itself: a faithful run passes, each kind of fault is caught."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import end_to_end  # noqa: E402
import site_data  # noqa: E402


def faithful_run(visits):
    """The record and log a correct program leaves after visiting these posts."""
    gets = ["/User/Login", "/", "//p1/"]
    log = [":软件启动成功.....", ":软件已经进入循环第一阶段.....", ":正在抓取相关数据链接....."]
    bumps = []
    for number, post in enumerate(visits):
        if number == 3:
            gets.append("//p2/")
            log += [":软件已经进入循环第一阶段.....", ":正在抓取相关数据链接....."]
        gets.append(f"/shuo/detail/{post}")
        log += [":软件已经进入循环第一阶段.....", f":开始对ID 1 进行推广操作...."]
        if site_data.post_page(post, 1)["thanked"]:
            continue
        page = 1
        while page is not None:
            record = site_data.post_page(post, page)
            for n in range(1, record["bumps"] + 1):
                log.append(":操作成功，准备进入下一个操作.....")
                bumps.append({"post": post, "page": page, "anchor": n, "user": "demo"})
            page = record["next"][0] if record["next"] else None
            if page is not None:
                gets.append(f"/shuo/detail/{post}?page={page}")
                log.append(":准备进入下一个层次.....")
    record = {
        "logins": [{"user": "demo"}],
        "rejected": [],
        "bumps": bumps,
        "visits": [{"method": "GET", "path": path} for path in gets],
    }
    return record, log


class CheckTest(unittest.TestCase):
    visits = [300, 123, 200, 400, 12, 500, 123]

    def failures(self, record, log):
        failures = []
        end_to_end.check(record, log, failures)
        return failures

    def test_faithful_run_passes(self):
        record, log = faithful_run(self.visits)
        self.assertEqual(self.failures(record, log), [])

    def test_faults_are_caught(self):
        def bump_thanked(record, log):
            record["bumps"].insert(0, {"post": 200, "page": 1, "anchor": 1, "user": "demo"})

        def follow_second_next(record, log):
            record["visits"].append({"method": "GET", "path": "/shuo/detail/300?page=9"})

        def miss_a_bump(record, log):
            del record["bumps"][1]

        def click_decoy(record, log):
            record["bumps"].insert(2, {"post": 123, "page": 1, "anchor": 0, "user": "demo"})

        def store_capitals(record, log):
            record["visits"].insert(4, {"method": "GET", "path": "/shuo/detail/55"})

        def wrong_listing_page(record, log):
            record["visits"].append({"method": "GET", "path": "//p3/"})

        def no_login(record, log):
            record["logins"] = []

        for fault in [bump_thanked, follow_second_next, miss_a_bump, click_decoy, store_capitals,
                      wrong_listing_page, no_login]:
            with self.subTest(fault=fault.__name__):
                record, log = faithful_run(self.visits)
                fault(record, log)
                self.assertNotEqual(self.failures(record, log), [])


if __name__ == "__main__":
    unittest.main()
