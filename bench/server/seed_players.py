#!/usr/bin/env python3
"""Registers N players on a running zoviriva-server and writes "playerId token" lines.

Usage: seed_players.py BASE_URL COUNT OUT_FILE
The server must run with rate limits off (--disable-rate-limits): one address registers them all.
"""
import concurrent.futures
import json
import sys
import urllib.request


def register(base_url, index):
    body = json.dumps({"playerName": f"bench{index:04d}", "password": f"senha-bench-{index}", "email": ""}).encode()
    request = urllib.request.Request(base_url + "/api/auth/register", data=body, method="POST",
                                     headers={"Content-Type": "application/json", "Accept": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        record = json.load(answer)
    return record["playerId"], record["sessionToken"]


def main():
    base_url, count, out_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        players = list(pool.map(lambda i: register(base_url, i), range(count)))
    with open(out_file, "w") as out:
        for player_id, token in players:
            out.write(f"{player_id} {token}\n")


if __name__ == "__main__":
    main()
