#!/usr/bin/env python3
"""Writes the example data sets from a fixed seed (same bytes on every run).

    make_example_data.py    # from the examples/data folder: sales.csv, products.json, shop.db, ../images/logo.png
"""
import csv
import json
import random
import sqlite3
import struct
import zlib
from pathlib import Path

here = Path(__file__).resolve().parent
rng = random.Random(20261215)

# Sales lines, grouped by customer (contiguous), for the listing and the data table.
customers = ["Anadolu Gıda A.Ş.", "Bosphorus Textiles", "Café Crème SARL", "Delta Lojistik",
             "Ege Zeytincilik", "Fjord Seafood AS"]
items = [("Çay bardağı, 6'lı", 4.75), ("Türk kahvesi 250 g", 6.40), ("Pâte à tartiner", 3.95),
         ("Zeytinyağı 1 L", 11.20), ("Lokum, gül", 5.10), ("Crème brûlée kit", 8.30),
         ("Fındık ezmesi", 7.25), ("Baharat seti", 12.00)]
with open(here / "sales.csv", "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["customer", "order_date", "item", "quantity", "unit_price", "amount"])
    for cust in customers:
        for n in range(rng.randint(18, 30)):
            item, price = rng.choice(items)
            qty = rng.randint(1, 24)
            day = rng.randint(1, 28)
            w.writerow([cust, f"2026-{rng.randint(1, 12):02d}-{day:02d}", item, qty, f"{price:.2f}",
                        f"{qty * round(price * 100) / 100:.2f}"])

# Products for the label sheet.
products = [
    {"sku": "KV-1001", "name": "Çay bardağı, 6'lı", "ean": "590123412345", "price": 4.75},
    {"sku": "KV-1002", "name": "Türk kahvesi 250 g", "ean": "400638133393", "price": 6.40},
    {"sku": "KV-1003", "name": "Zeytinyağı 1 L", "ean": "869000000001", "price": 11.20},
    {"sku": "KV-1004", "name": "Lokum, gül", "ean": "869000000002", "price": 5.10},
    {"sku": "KV-1005", "name": "Fındık ezmesi", "ean": "869000000003", "price": 7.25},
    {"sku": "KV-1006", "name": "Baharat seti", "ean": "869000000004", "price": 12.00},
]
for p in products:
    p["url"] = "https://shop.example.com/p/" + p["sku"]
(here / "products.json").write_text(json.dumps(products, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")

# A small shop database: invoices and their lines.
db = here / "shop.db"
if db.exists():
    db.unlink()
con = sqlite3.connect(db)
con.executescript("""
CREATE TABLE invoices (id INTEGER PRIMARY KEY, number TEXT NOT NULL, customer TEXT NOT NULL,
                       address TEXT NOT NULL, issued TEXT NOT NULL);
CREATE TABLE invoice_lines (invoice_id INTEGER NOT NULL REFERENCES invoices(id), line_no INTEGER NOT NULL,
                            item TEXT NOT NULL, quantity INTEGER NOT NULL, unit_price REAL NOT NULL,
                            PRIMARY KEY (invoice_id, line_no));
""")
invoices = [
    (1, "INV-2026-0101", "Anadolu Gıda A.Ş.", "Atatürk Cad. 12, İzmir", "2026-11-02",
     [("Çay bardağı, 6'lı", 10, 4.75), ("Türk kahvesi 250 g", 24, 6.40), ("Lokum, gül", 5, 5.10)]),
    (2, "INV-2026-0102", "Café Crème SARL", "12 rue des Lilas, Lyon", "2026-11-09",
     [("Crème brûlée kit", 8, 8.30), ("Pâte à tartiner", 30, 3.95)]),
    (3, "INV-2026-0103", "Fjord Seafood AS", "Bryggen 4, Bergen", "2026-11-21",
     [("Zeytinyağı 1 L", 12, 11.20), ("Baharat seti", 3, 12.00), ("Fındık ezmesi", 6, 7.25),
      ("Çay bardağı, 6'lı", 2, 4.75)]),
]
for inv_id, number, cust, addr, issued, lines in invoices:
    con.execute("INSERT INTO invoices VALUES (?, ?, ?, ?, ?)", (inv_id, number, cust, addr, issued))
    for n, (item, qty, price) in enumerate(lines, 1):
        con.execute("INSERT INTO invoice_lines VALUES (?, ?, ?, ?, ?)", (inv_id, n, item, qty, price))
con.commit()
con.execute("VACUUM")
con.close()


# A 120 x 40 logo: a teal band with a lighter stripe, as an RGB PNG.
def png(path, width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


png(here.parent / "images" / "logo.png", 120, 40,
    lambda x, y: (0, 128, 128) if not 14 <= y < 26 else (((x * 2) % 256), 200, 190))


# Account statements: one customer after the other, a month group per customer, lines of
# invoices (debit) and payments (credit). A generator of its own, so the files above
# keep their bytes.
srng = random.Random(20261216)
statement_customers = [("Anadolu Gıda A.Ş.", "C-1001", 3), ("Bosphorus Textiles", "C-1002", 6),
                       ("Café Crème SARL", "C-1003", 2), ("Delta Lojistik", "C-1004", 7),
                       ("Fjord Seafood AS", "C-1005", 1)]
month_names = ["", "January", "February", "March", "April", "May", "June", "July", "August", "September",
               "October", "November", "December"]
with open(here / "statement.csv", "w", newline="", encoding="utf-8") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["account", "customer", "month", "date", "document", "description", "debit", "credit"])
    for cust, account, months in statement_customers:
        doc = 0
        for m in range(13 - months, 13):
            for n in range(srng.randint(2, 9)):
                doc += 1
                day = min(28, 1 + n * 3 + srng.randint(0, 2))
                item, price = srng.choice(items)
                if srng.random() < 0.3:
                    amount = srng.randint(5, 60) * 10
                    w.writerow([account, cust, f"{month_names[m]} 2026", f"2026-{m:02d}-{day:02d}",
                                f"PAY-{account[2:]}-{doc:03d}", "Payment, thank you", "0.00", f"{amount:.2f}"])
                else:
                    qty = srng.randint(2, 40)
                    w.writerow([account, cust, f"{month_names[m]} 2026", f"2026-{m:02d}-{day:02d}",
                                f"INV-{account[2:]}-{doc:03d}", f"{item} x {qty}", f"{qty * price:.2f}", "0.00"])

# The same statement lines as a database, for the statement example: a customer table
# and each customer's entries, read per customer through a :Customers.account parameter.
sdb = here / "statement.db"
if sdb.exists():
    sdb.unlink()
con = sqlite3.connect(sdb)
con.executescript("""
CREATE TABLE customers (account TEXT PRIMARY KEY, customer TEXT NOT NULL);
CREATE TABLE entries (account TEXT NOT NULL REFERENCES customers(account), line_no INTEGER NOT NULL,
                      customer TEXT NOT NULL, month TEXT NOT NULL, date DATE NOT NULL, document TEXT NOT NULL,
                      description TEXT NOT NULL, debit REAL NOT NULL, credit REAL NOT NULL,
                      PRIMARY KEY (account, line_no));
""")
with open(here / "statement.csv", newline="", encoding="utf-8") as f:
    for n, row in enumerate(csv.DictReader(f), 1):
        con.execute("INSERT OR IGNORE INTO customers VALUES (?, ?)", (row["account"], row["customer"]))
        con.execute("INSERT INTO entries VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    (row["account"], n, row["customer"], row["month"], row["date"], row["document"],
                     row["description"], float(row["debit"]), float(row["credit"])))
con.commit()
con.execute("VACUUM")
con.close()
