#!/usr/bin/python3
"""Local stand-ins for the live warning services, for rumbla-feed's tests.

    fakesources.py dmdata|wolfx|p2pquake

Serves the service's REST calls (http://127.0.0.1:HTTP) and its WebSocket
(ws://127.0.0.1:WS) as the services document them. Prints one JSON object a line on
standard output: first {"event":"listening","http":HTTP,"ws":WS}, then each request and
frame it sees. Reads commands, one JSON object a line, on standard input:

    {"rest": [STATUS, BODY]}      answer the next POST /socket so (default: a new ticket)
    {"history": [MESSAGE...]}     the answer of GET /history
    {"latest": MESSAGE}           Wolfx's answer to query_jmaeew
    {"send": TEXT}                a text frame to every open WebSocket
    {"data": PATH, "id": ID}      a DM-D.S.S. data frame carrying the telegram in PATH
                                  (gzip, base64; "compression": null sends it plain)
    {"ping": ID}                  a DM-D.S.S. ping
    {"close": CODE}               a close frame to every open WebSocket
    {"drop": true}                every open WebSocket cut off without a close frame
    {"refuse": true|false}        new WebSockets refused with 503 (or taken again)
    {"flood": SECONDS}            junk text frames, as fast as they go
    {"big": BYTES}                one text frame of that size
"""
import asyncio
import base64
import gzip
import http.server
import json
import sys
import threading

import websockets

MODE = sys.argv[1]
print_lock = threading.Lock()
rest_answers = []
state = {"history": [], "latest": None, "ticket": 0, "ws_port": 0, "refuse": False}
sockets = set()


def tell(**event):
    with print_lock:
        sys.stdout.write(json.dumps(event, ensure_ascii=False) + "\n")
        sys.stdout.flush()


class Rest(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def seen(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode() if length else ""
        tell(event="http", method=self.command, path=self.path, headers=dict(self.headers), body=body)

    def do_POST(self):
        self.seen()
        if rest_answers:
            return self.answer(*rest_answers.pop(0))
        state["ticket"] += 1
        n = state["ticket"]
        self.answer(200, {"status": "ok", "ticket": f"T{n}", "websocket": {
            "id": n, "url": f"ws://127.0.0.1:{state['ws_port']}/v2/websocket?ticket=T{n}",
            "protocol": ["dmdata.v2"], "expiration": 300}})

    def do_DELETE(self):
        self.seen()
        self.answer(200, {"status": "ok"})

    def do_GET(self):
        self.seen()
        self.answer(200, state["history"])


async def serve(websocket):
    sockets.add(websocket)
    tell(event="open", path=websocket.path, protocol=websocket.subprotocol)
    try:
        if MODE == "dmdata":
            await websocket.send(json.dumps({"type": "start", "socketId": state["ticket"]}))
        elif MODE == "wolfx":
            await websocket.send(json.dumps({"type": "heartbeat", "ver": 1, "id": "x", "timestamp": "0"}))
        async for message in websocket:
            tell(event="recv", text=message if isinstance(message, str) else message.decode(errors="replace"))
            if MODE == "dmdata" and message.startswith('{"type":"ping"'):
                ping = json.loads(message)
                await websocket.send(json.dumps({"type": "pong", "pingId": ping.get("pingId")}))
            elif MODE == "wolfx" and message == "ping":
                await websocket.send(json.dumps({"type": "pong", "timestamp": "0"}))
            elif MODE == "wolfx" and message == "query_jmaeew" and state["latest"]:
                await websocket.send(json.dumps(state["latest"], ensure_ascii=False))
    except websockets.ConnectionClosed:
        pass
    finally:
        sockets.discard(websocket)
        tell(event="closed", code=websocket.close_code)


def data_frame(path, frame_id, compression):
    with open(path, "rb") as f:
        xml = f.read()
    body = gzip.compress(xml) if compression == "gzip" else xml
    return json.dumps({"type": "data", "version": "2.0", "classification": "eew.forecast", "id": frame_id,
                       "head": {"type": "VXSE45", "test": False, "xml": True},
                       "format": "xml", "compression": compression, "encoding": "base64",
                       "body": base64.b64encode(body).decode()})


async def flood(seconds):
    end = asyncio.get_running_loop().time() + seconds
    sent = 0
    while asyncio.get_running_loop().time() < end and sockets:
        for ws in list(sockets):
            try:
                await ws.send("junk %d" % sent)
            except websockets.ConnectionClosed:
                pass
        sent += 1
    tell(event="flooded", frames=sent)


async def command(line):
    order = json.loads(line)
    frames = []
    if "rest" in order:
        rest_answers.append(order["rest"])
    if "history" in order:
        state["history"] = order["history"]
    if "latest" in order:
        state["latest"] = order["latest"]
    if "refuse" in order:
        state["refuse"] = order["refuse"]
    if "send" in order:
        frames.append(order["send"])
    if "data" in order:
        frames.append(data_frame(order["data"], order["id"], order.get("compression", "gzip")))
    if "ping" in order:
        frames.append(json.dumps({"type": "ping", "pingId": order["ping"]}))
    if "big" in order:
        frames.append("x" * order["big"])
    for ws in list(sockets):
        for frame in frames:
            try:
                await ws.send(frame)
            except websockets.ConnectionClosed:
                pass
        if "close" in order:
            await ws.close(order["close"])
        if "drop" in order:
            ws.transport.abort()
    if "flood" in order:
        asyncio.get_running_loop().create_task(flood(order["flood"]))
    tell(event="done", order=list(order))


async def refusing(path, headers):
    if state["refuse"]:
        tell(event="refused")
        return http.HTTPStatus.SERVICE_UNAVAILABLE, [], b"refused\n"
    return None


async def main():
    rest = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Rest)
    threading.Thread(target=rest.serve_forever, daemon=True).start()
    async with websockets.serve(serve, "127.0.0.1", 0, subprotocols=["dmdata.v2"] if MODE == "dmdata" else None,
                                process_request=refusing,
                                max_size=None) as server:
        state["ws_port"] = server.sockets[0].getsockname()[1]
        tell(event="listening", http=rest.server_address[1], ws=state["ws_port"])
        loop = asyncio.get_running_loop()
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while line := await reader.readline():
            await command(line)


asyncio.run(main())
