"""Signs S3 requests with botocore's own client and prints what it would send.

Reads a JSON list of requests on stdin; for each it builds an S3 client for the endpoint and
addressing style, intercepts the prepared request before it leaves and reports its URL and
headers. Nothing goes over the network.
"""
import json
import sys

import botocore.session
from botocore.awsrequest import AWSResponse
from botocore.config import Config


class _EmptyBody:
    def stream(self, **_):
        yield b""


def sign(case):
    session = botocore.session.get_session()
    client = session.create_client(
        "s3",
        region_name=case["region"],
        endpoint_url=case["endpoint"],
        aws_access_key_id=case["accessKeyId"],
        aws_secret_access_key=case["secretAccessKey"],
        config=Config(signature_version="s3v4",
                      s3={"addressing_style": case["addressing"],
                          "payload_signing_enabled": True}),
    )
    captured = {}

    def before_send(request, **_):
        captured["url"] = request.url
        captured["headers"] = {k: (v.decode() if isinstance(v, bytes) else v)
                               for k, v in request.headers.items()}
        return AWSResponse(request.url, 204 if case["method"] == "DELETE" else 200, {},
                           _EmptyBody())

    client.meta.events.register("before-send.s3", before_send)
    if case["method"] == "PUT":
        client.put_object(Bucket=case["bucket"], Key=case["key"],
                          Body=case["body"].encode())
    else:
        client.delete_object(Bucket=case["bucket"], Key=case["key"])
    return captured


def main():
    cases = json.load(sys.stdin)
    json.dump([sign(case) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
