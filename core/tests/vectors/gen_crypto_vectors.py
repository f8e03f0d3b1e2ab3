#!/usr/bin/python3
"""Independent vectors for core/tests/crypto_test.cpp: the algorithms written again from
their description, the standard ones from hashlib, zlib and the openssl command line.
Run it and paste its output into the test's tables."""
import hashlib, random, subprocess, zlib

M, A = 52845, 22719          # running-key multiplier and addend of the text scrambler
PIECES_KEY = 47193           # key of the stored default-key pieces
ALPHABET = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

def pack(data):
    out = bytearray()
    for i in range(0, len(data), 3):
        g = data[i:i + 3]
        v = sum(b << (8 * j) for j, b in enumerate(g))
        for j in range(len(g) + 1):
            out.append(ALPHABET[(v >> (6 * j)) & 63])
    return bytes(out)

def scramble(data, key):
    out = bytearray()
    for b in data:
        o = b ^ (key >> 8)
        out.append(o)
        key = ((o + key) * M + A) & 0xFFFF
    return bytes(out)

def encrypt_text(data, key):
    return pack(scramble(data, key))

def crc_raw(crc, data):
    # zlib inverts before and after; undo both.
    return (~zlib.crc32(data, ~crc & 0xFFFFFFFF)) & 0xFFFFFFFF

def openssl_enc(cipher, key, iv, data):
    args = ["openssl", "enc", "-" + cipher, "-K", key.hex()]
    if iv is not None:
        args += ["-iv", iv.hex()]
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout

def c_bytes(b):
    return '"' + "".join("\\x%02x" % c for c in b) + '"'

print("// encrypt_text")
for text, key in [(b"Geslo123", 12345), (b"A", 0), (b"proxy-pass \xe8\x9a\x9e", 65535), (b"", 777)]:
    print('{%s, %d, "%s"},' % (c_bytes(text), key, encrypt_text(text, key).decode()))

print("// pack")
for data in [b"\x41", b"\x00\x00\x00", b"\x01\x02", b"\xff\xfe\xfd\xfc"]:
    print('{%s, "%s"},' % (c_bytes(data), pack(data).decode()))

print("// md5 of the 7-bit bytes")
print(hashlib.md5(b" abc").hexdigest().upper(), "<- md5_hex('\u010c\u0161\u017e abc')")
print(hashlib.md5(b"").hexdigest().upper(), "<- md5 of nothing")
print(hashlib.md5(b"\x80\x81 abc").hexdigest().upper(), "<- file_md5_hex of the bytes 80 81 ' abc'")

print("// password_hash")
for p in ["geslo", "", "\u010cokolada1"]:
    print(p, hashlib.sha256(p.upper().encode()).hexdigest())

print("// dataset crc: rows of (NAZIV, KOLICINA) joined, UTF-16LE")
rows = [("Jabolko", "12"), ("", ""), ("\u010cebula", "3")]
crc = 0
for a, b in rows:
    t = (a.strip() + b.strip()).encode("utf-16-le")
    if t:
        crc = crc_raw(crc, t)
print("%u" % crc)

print("// AES")
key16 = bytes(range(16)); key24 = bytes(range(24)); key32 = bytes(range(32)); iv = bytes(range(16, 32))
for name, key in [("aes-128-cbc", key16), ("aes-192-cbc", key24), ("aes-256-cbc", key32)]:
    print(name, openssl_enc(name, key, iv, b"Skrivnost za SMTP").hex())
print("aes-128-ecb", openssl_enc("aes-128-ecb", key16, None, b"Skrivnost za SMTP").hex())

print("// passphrase")
salt = bytes.fromhex("0102030405060708")
kiv = hashlib.pbkdf2_hmac("sha1", hashlib.sha256("geslo \u017eaba".encode()).digest(), salt, 1000, 48)
print("key_iv", kiv.hex())
print("cipher", openssl_enc("aes-256-cbc", kiv[:32], kiv[32:], "Besedilo \u010d".encode()).hex())

print("// default key pieces (256 bits) and IV")
default_key = b"K" * 8 + b"0123456789abcdefghijklmnopqrstuv"[:24]
stored = encrypt_text(default_key, PIECES_KEY)
a = stored[0::2]
b = stored[1::2][::-1]
print("piece_a", a.decode()); print("piece_b", b.decode())
default_iv = b"IV-16-bytes-long"
print("iv", encrypt_text(default_iv, PIECES_KEY).decode())
print("cipher", openssl_enc("aes-256-cbc", default_key, default_iv, b"Skrivnost").hex())

print("// program key scrambling of 'abc' under key number 11 (WYRN), length 0")
random.seed(7)
k = 11
kd = [k % 4, (k // 4) % 4, (k // 16) % 4, (k // 64) % 4]
out = ""
for c in "abc".ljust(20).encode("cp1250"):
    d = c - 1
    digits = [d % 4, (d // 4) % 4, (d // 16) % 4, (d // 64) % 4]
    for j in range(4):
        out += chr(65 + kd[j] + digits[j] + 4 * random.randrange(10))
print(out)
