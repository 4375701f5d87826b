"""Reads an object back from the test Swift with boto3, independently of the program.

    swift-object.py <state-file> <bucket> <key>

Prints JSON: {"exists": bool, "body": base64, "contentType": ..., "cacheControl": ...}.
"""
import base64
import json
import sys

import boto3
from botocore.config import Config
from botocore.exceptions import ClientError

state = json.load(open(sys.argv[1]))
bucket, key = sys.argv[2], sys.argv[3]
s3 = boto3.client(
    "s3",
    endpoint_url=state["endpoint"],
    region_name=state["region"],
    aws_access_key_id=state["accessKeyId"],
    aws_secret_access_key=state["secretAccessKey"],
    config=Config(signature_version="s3v4", s3={"addressing_style": "path"}),
)
try:
    answer = s3.get_object(Bucket=bucket, Key=key)
except ClientError as error:
    if error.response["Error"]["Code"] in ("NoSuchKey", "404"):
        print(json.dumps({"exists": False}))
        sys.exit(0)
    raise
print(json.dumps({
    "exists": True,
    "body": base64.b64encode(answer["Body"].read()).decode(),
    "contentType": answer.get("ContentType", ""),
    "cacheControl": answer.get("CacheControl", ""),
}))
