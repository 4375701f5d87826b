"""Creates the test buckets in a freshly started Swift: one public, one private."""
import sys

import boto3
from botocore.config import Config

port = int(sys.argv[1])
s3 = boto3.client(
    "s3",
    endpoint_url=f"http://127.0.0.1:{port}",
    region_name="us-east-1",
    aws_access_key_id="capturo:uploader",
    aws_secret_access_key="uploader-secret",
    config=Config(signature_version="s3v4", s3={"addressing_style": "path"},
                  retries={"max_attempts": 1}, connect_timeout=2, read_timeout=5),
)
for bucket in ("capturo-public", "capturo-private"):
    try:
        s3.create_bucket(Bucket=bucket)
    except s3.exceptions.BucketAlreadyOwnedByYou:
        pass
# Public reads go through the Swift API of the container, which needs the .r:* read ACL.
s3.put_bucket_acl(Bucket="capturo-public", ACL="public-read")
s3.put_object(Bucket="capturo-public", Key="ready.txt", Body=b"ready")
