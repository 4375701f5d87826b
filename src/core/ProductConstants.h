#pragma once

// The maker's names and addresses in one place. They sit under the reserved
// ".example" top-level domain so that no real party is implied.
namespace capturo::product {

inline constexpr char applicationName[] = "Capturo";
inline constexpr char applicationVersion[] = "0.1.7";
inline constexpr char organisationName[] = "Ostrane";
inline constexpr char organisationDomain[] = "ostrane.example";
inline constexpr char webDomain[] = "ostrane.example";
inline constexpr char applicationId[] = "example.ostrane.Capturo";
inline constexpr char commandName[] = "capturo";
inline constexpr char keychainService[] = "Capturo";

inline constexpr char defaultStorageEndpoint[] = "https://stowbox.ostrane.example";
inline constexpr char defaultShortLinkApiBase[] = "https://tetherly.ostrane.example/api";
inline constexpr char releaseManifestUrl[] =
    "https://stowbox.ostrane.example/capturo-releases/capturo/latest.json";
inline constexpr char dashboardUrl[] = "https://dashboard.ostrane.example";
inline constexpr char documentationUrl[] = "https://docs.ostrane.example/capturo";

// Short-link domains every account can use without adding its own.
inline constexpr const char *builtInShortLinkDomains[] = {"ttr.ostrane.example",
                                                          "go.ostrane.example"};

} // namespace capturo::product
