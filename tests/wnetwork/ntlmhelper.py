"""Usage: ntlmhelper.py USER PASSWORD

An NTLM helper for Squid that accepts only the right version 1 responses.
"""

import base64
import os
import struct
import sys

# OpenSSL keeps MD4 in a provider that only a configuration file can switch on. It is read when the
# library loads.
config = os.memfd_create("openssl.cnf")
os.write(config, b"""openssl_conf = init
[init]
providers = providers
[providers]
default = active
legacy = active
[active]
activate = 1
""")
os.environ["OPENSSL_CONF"] = f"/proc/self/fd/{config}"

from ntlm_auth.compute_response import ComputeResponse

USER, PASSWORD = sys.argv[1:]
DOMAIN = "TESTDOMAIN".encode("utf-16-le")
UNICODE_AND_NTLM = 0x201
CHALLENGE_HEADER = struct.Struct("<8sIHHII8s8x")
LM_RESPONSE, NT_RESPONSE, DOMAIN_NAME, USER_NAME = 12, 20, 28, 36


def field(message, position):
    length, _, offset = struct.unpack_from("<HHI", message, position)
    return message[offset:offset + length]


def is_right(message, nonce):
    return (field(message, USER_NAME) == USER.encode("utf-16-le")
            and field(message, DOMAIN_NAME) == DOMAIN
            and field(message, LM_RESPONSE) == ComputeResponse._get_LMv1_response(PASSWORD, nonce)
            and field(message, NT_RESPONSE)
            == ComputeResponse._get_NTLMv1_response(PASSWORD, nonce)[0])


for line in sys.stdin:
    verb, _, token = line.strip().partition(" ")
    if verb == "YR":
        nonce = os.urandom(8)
        header = CHALLENGE_HEADER.pack(b"NTLMSSP", 2, len(DOMAIN), len(DOMAIN),
                                       CHALLENGE_HEADER.size, UNICODE_AND_NTLM, nonce)
        print("TT", base64.b64encode(header + DOMAIN).decode(), flush=True)
    elif is_right(base64.b64decode(token), nonce):
        print("AF", USER, flush=True)
    else:
        print("NA wrong response", flush=True)
