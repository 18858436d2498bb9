#!/usr/bin/env python3
"""A ReportLab render service for the service load benchmark (bench/serve_load).

Usage: serve_reportlab.py PORT [REPORTS_DIR]   (PORT 0: the system chooses; the address is printed)

Python's ThreadingHTTPServer (HTTP/1.1, kept-alive connections), one thread per
connection, and the same API as `korvel serve` for the two benchmark reports: POST
/render with {"name": "invoice.json", "data": {"Invoices": [one invoice], "Lines":
[rows]}} or {"name": "sales-listing.json", "data": {"Sales": "CSV text"}}, answered
with application/pdf; GET /health answers "ok". The pages are drawn like the Korvel
reports: the invoice (logo, company, bill-to block, lines, total, footer with
"Page N of M") and the sales listing (a group per customer with count and total, the
grand total, "Printed DATE" and "Page N of M" on every page); Liberation Sans embedded.
"""
import csv
import datetime
import io
import json
import os
import sys
from decimal import Decimal
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.utils import ImageReader
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas
from reportlab.platypus import Paragraph, SimpleDocTemplate, Table, TableStyle

FONT_DIR = "/usr/share/fonts/truetype/liberation2/"
pdfmetrics.registerFont(TTFont("LS", FONT_DIR + "LiberationSans-Regular.ttf"))
pdfmetrics.registerFont(TTFont("LSB", FONT_DIR + "LiberationSans-Bold.ttf"))
pdfmetrics.registerFont(TTFont("LSI", FONT_DIR + "LiberationSans-Italic.ttf"))

W, H = A4
TEAL = (0, 0.5, 0.5)
REPORTS = sys.argv[2] if len(sys.argv) > 2 else "examples"


def money(d):
    return "{:,.2f}".format(Decimal(str(d)))


def numbered_canvas(footer):
    class NumberedCanvas(canvas.Canvas):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self._pages = []

        def showPage(self):
            self._pages.append(dict(self.__dict__))
            self._startPage()

        def save(self):
            total = len(self._pages)
            for state in self._pages:
                self.__dict__.update(state)
                footer(self, self._pageNumber, total)
                super().showPage()
            super().save()

    return NumberedCanvas


def invoice(data):
    inv = data["Invoices"][0]
    lines = data["Lines"]
    out = io.BytesIO()
    ml, mt = 48, 36

    def page_header(c, doc):
        c.saveState()
        c.drawImage(ImageReader(os.path.join(REPORTS, "images/logo.png")), ml, H - mt - 30, 90, 30,
                    preserveAspectRatio=True, mask="auto")
        c.setFont("LSB", 13)
        c.drawRightString(W - ml, H - mt - 13, "Korvel Trading Ltd.")
        c.setFont("LS", 9)
        c.drawRightString(W - ml, H - mt - 28, "Kordon Boyu 7, 35220 İzmir")
        c.setStrokeColorRGB(*TEAL)
        c.setLineWidth(1.5)
        c.line(ml, H - mt - 60, W - ml, H - mt - 60)
        y = H - mt - 70
        c.setFillColorRGB(*TEAL)
        c.setFont("LSB", 20)
        c.drawString(ml, y - 20, "INVOICE")
        c.setFillColorRGB(0, 0, 0)
        c.setFont("LSB", 11)
        c.drawRightString(W - ml, y - 16, "No. " + inv["number"])
        c.setFont("LS", 9)
        c.drawRightString(W - ml, y - 30, "Date: " + inv["issued"])
        c.setFillColorRGB(0.38, 0.38, 0.38)
        c.setFont("LS", 8)
        c.drawString(ml, y - 46, "Bill to")
        c.setFillColorRGB(0, 0, 0)
        c.setFont("LSB", 11)
        c.drawString(ml, y - 62, inv["customer"])
        c.setFont("LS", 9)
        c.drawString(ml, y - 76, inv["address"])
        c.restoreState()

    def footer(c, page, total):
        c.setFont("LS", 8)
        c.drawCentredString(W / 2, mt + 22, "Payment within 30 days. Thank you for your business.")
        c.drawCentredString(W / 2, mt + 8, "Page %d of %d" % (page, total))

    rows = [["Item", "Qty", "Unit price", "Amount"]]
    rows += [[r["item"], str(r["quantity"]), money(r["unit_price"]), money(r["amount"])] for r in lines]
    rows.append(["", "", "Invoice total", money(inv["total"])])
    style = TableStyle([
        ("FONT", (0, 0), (-1, -1), "LS", 9),
        ("FONT", (0, 0), (-1, 0), "LSB", 9),
        ("FONT", (2, -1), (-1, -1), "LSB", 10),
        ("BACKGROUND", (0, 0), (-1, 0), (0.88, 0.94, 0.94)),
        ("ALIGN", (1, 0), (-1, -1), "RIGHT"),
        ("LINEBELOW", (0, 1), (-1, -2), 0.5, (0.75, 0.75, 0.75)),
    ])
    table = Table(rows, colWidths=[264, 64, 80, 91], rowHeights=[20] + [18] * len(lines) + [30], style=style,
                  hAlign="LEFT")
    doc = SimpleDocTemplate(out, pagesize=A4, leftMargin=ml, rightMargin=ml, topMargin=mt + 166,
                            bottomMargin=mt + 64, title="Invoices", author="Korvel Trading Ltd.")
    doc.build([table], onFirstPage=page_header, onLaterPages=page_header, canvasmaker=numbered_canvas(footer))
    return out.getvalue()


def sales_listing(data):
    groups = []
    for row in csv.DictReader(io.StringIO(data["Sales"])):
        if not groups or groups[-1][0] != row["customer"]:
            groups.append((row["customer"], []))
        groups[-1][1].append(row)
    out = io.BytesIO()
    m = 36
    printed = datetime.date.today().isoformat()

    def page_header(c, doc):
        c.saveState()
        c.setFont("LSB", 16)
        c.drawString(m, H - 28 - 16, "Sales by customer")
        c.setFont("LSB", 9)
        c.drawString(m, H - 28 - 38, "Item")
        c.drawRightString(m + 390, H - 28 - 38, "Qty")
        c.drawRightString(m + 523, H - 28 - 38, "Amount")
        c.setStrokeColorRGB(0.5, 0.5, 0.5)
        c.setLineWidth(0.5)
        c.line(m, H - 28 - 44, m + 523, H - 28 - 44)
        c.restoreState()

    def footer(c, page, total):
        c.setFont("LS", 8)
        c.drawString(m, 28 + 6, "Printed " + printed)
        c.drawRightString(m + 523, 28 + 6, "Page %d of %d" % (page, total))

    name_style = ParagraphStyle("g", fontName="LSB", fontSize=10, leading=20, backColor=(0.94, 0.94, 0.94))
    base = [("FONT", (0, 0), (-1, -1), "LS", 9), ("ALIGN", (1, 0), (-1, -1), "RIGHT"),
            ("TOPPADDING", (0, 0), (-1, -1), 0), ("BOTTOMPADDING", (0, 0), (-1, -1), 3),
            ("LEFTPADDING", (0, 0), (-1, -1), 0), ("RIGHTPADDING", (0, 0), (-1, -1), 0)]
    story = []
    grand = Decimal(0)
    for name, rows in groups:
        story.append(Paragraph(name, name_style))
        body = [[r["item"], r["quantity"], money(r["amount"])] for r in rows]
        total = sum(Decimal(r["amount"]) for r in rows)
        grand += total
        body.append(["%d lines" % len(rows), "", "Total: " + money(total)])
        style = TableStyle(base + [("FONT", (0, -1), (0, -1), "LSI", 9), ("FONT", (2, -1), (2, -1), "LSB", 9)])
        story.append(Table(body, colWidths=[330, 60, 133], rowHeights=[14] * len(rows) + [22], style=style,
                           hAlign="LEFT"))
    story.append(Table([["", "Grand total: " + money(grand)]], colWidths=[223, 300], rowHeights=[30],
                       style=TableStyle([("FONT", (0, 0), (-1, -1), "LSB", 11), ("ALIGN", (1, 0), (1, 0), "RIGHT")]),
                       hAlign="LEFT"))
    doc = SimpleDocTemplate(out, pagesize=A4, leftMargin=m, rightMargin=m, topMargin=28 + 46, bottomMargin=28 + 20,
                            title="Sales by customer", author="Korvel examples")
    doc.build(story, onFirstPage=page_header, onLaterPages=page_header, canvasmaker=numbered_canvas(footer))
    return out.getvalue()


REPORTS_BY_NAME = {"invoice.json": invoice, "sales-listing.json": sales_listing}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in two writes: without TCP_NODELAY the body would wait for
    # the client's delayed acknowledgement of the headers (about 40 ms), as korvel serve's
    # answers would without it.
    disable_nagle_algorithm = True

    def answer(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/health":
            self.answer(200, b"ok\n", "text/plain")
        else:
            self.answer(404, b'{"error": "no such route"}\n', "application/json")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path != "/render":
            self.answer(404, b'{"error": "no such route"}\n', "application/json")
            return
        try:
            request = json.loads(body)
            pdf = REPORTS_BY_NAME[request["name"]](request.get("data", {}))
        except Exception as e:  # bad input: the message, as the Korvel service does
            self.answer(400, (json.dumps({"error": str(e)}) + "\n").encode(), "application/json")
            return
        self.answer(200, pdf, "application/pdf")

    def log_message(self, *args):
        pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024  # as korvel serve's backlog, so that 64 clients connecting at once all get in


if __name__ == "__main__":
    server = Server(("127.0.0.1", int(sys.argv[1])), Handler)  # port 0: the system chooses
    print("listening on http://127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()
