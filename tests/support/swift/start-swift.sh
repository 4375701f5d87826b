#!/usr/bin/env bash
# Starts a throw-away OpenStack Swift with the S3 API on loopback for the share tests.
#   start-swift.sh <state-file>
# Writes the proxy port and the credentials as JSON to <state-file>; stop-swift.sh reads it
# to stop the servers and remove the data. Fails with one line naming what is missing when
# Swift is not installed (see support/require.sh for the opt-in to skip).
set -eu
state="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../require.sh"
python=/usr/bin/python3

# A run that was interrupted before its clean-up left servers behind: stop them first.
"$here/stop-swift.sh" "$state"
rm -f "$state"
for tool in swift-proxy-server swift-account-server swift-container-server \
            swift-object-server swift-ring-builder; do
    command -v "$tool" >/dev/null || capturo_missing "OpenStack Swift ($tool)"
done
[ -x "$python" ] || capturo_missing "Debian's $python"
"$python" -c 'import boto3' 2>/dev/null || capturo_missing "python3-boto3 for $python"

# Swift keeps object metadata in extended attributes, so the data lives on the local disk.
root="$(mktemp -d /tmp/capturo-swift.XXXXXX)"
mkdir -p "$root/srv/sdb1" "$root/etc" "$root/log"
export EVENTLET_NO_GREENDNS=yes

read -r proxy_port account_port container_port object_port log_port < <("$python" - <<'PY'
import socket
socks = []
for _ in range(5):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    socks.append(s)
print(" ".join(str(s.getsockname()[1]) for s in socks))
PY
)

user="$(id -un)"
common() {
    cat <<CONF
[DEFAULT]
bind_ip = 127.0.0.1
bind_port = $1
workers = 0
user = $user
swift_dir = $root/etc
devices = $root/srv
mount_check = false
log_udp_host = 127.0.0.1
log_udp_port = $log_port
log_level = WARNING
CONF
}

for server in account container object; do
    case $server in
        account) port=$account_port ;;
        container) port=$container_port ;;
        object) port=$object_port ;;
    esac
    {
        common "$port"
        printf '\n[pipeline:main]\npipeline = %s-server\n\n[app:%s-server]\nuse = egg:swift#%s\n' \
            "$server" "$server" "$server"
    } >"$root/etc/$server-server.conf"
    (
        cd "$root/etc"
        swift-ring-builder "$server.builder" create 8 1 1 >/dev/null
        swift-ring-builder "$server.builder" add "r1z1-127.0.0.1:$port/sdb1" 1 >/dev/null
        swift-ring-builder "$server.builder" rebalance >/dev/null
    ) &
done
wait

{
    common "$proxy_port"
    cat <<CONF

[pipeline:main]
pipeline = catch_errors gatekeeper healthcheck proxy-logging cache listing_formats s3api tempauth copy slo dlo proxy-logging proxy-server

[app:proxy-server]
use = egg:swift#proxy
account_autocreate = true
allow_account_management = true

[filter:tempauth]
use = egg:swift#tempauth
user_capturo_uploader = uploader-secret .admin
user_capturo_visitor = visitor-secret

[filter:s3api]
use = egg:swift#s3api
location = us-east-1
storage_domain = localhost
s3_acl = false

[filter:catch_errors]
use = egg:swift#catch_errors
[filter:gatekeeper]
use = egg:swift#gatekeeper
[filter:healthcheck]
use = egg:swift#healthcheck
[filter:proxy-logging]
use = egg:swift#proxy_logging
[filter:cache]
use = egg:swift#memcache
[filter:listing_formats]
use = egg:swift#listing_formats
[filter:copy]
use = egg:swift#copy
[filter:slo]
use = egg:swift#slo
[filter:dlo]
use = egg:swift#dlo
CONF
} >"$root/etc/proxy-server.conf"

pids=()
for server in account container object proxy; do
    setsid "swift-$server-server" "$root/etc/$server-server.conf" \
        </dev/null >"$root/log/$server.log" 2>&1 &
    pids+=($!)
done

# The state file appears only once Swift serves S3 requests, with the buckets the tests use.
ok=0
for _ in $(seq 120); do
    if "$python" "$here/swift-setup.py" "$proxy_port" >"$root/log/setup.log" 2>&1; then
        ok=1
        break
    fi
    sleep 0.5
done
if [ $ok != 1 ]; then
    echo "Swift did not start:" >&2
    tail -n 20 "$root"/log/*.log >&2
    kill "${pids[@]}" 2>/dev/null || true
    rm -rf "$root"
    exit 1
fi

cat >"$state" <<JSON
{
  "endpoint": "http://127.0.0.1:$proxy_port",
  "port": $proxy_port,
  "region": "us-east-1",
  "accessKeyId": "capturo:uploader",
  "secretAccessKey": "uploader-secret",
  "visitorAccessKeyId": "capturo:visitor",
  "visitorSecretAccessKey": "visitor-secret",
  "account": "AUTH_capturo",
  "publicBucket": "capturo-public",
  "privateBucket": "capturo-private",
  "root": "$root",
  "pids": [$(IFS=,; echo "${pids[*]}")]
}
JSON
echo "Swift is serving S3 on 127.0.0.1:$proxy_port"
