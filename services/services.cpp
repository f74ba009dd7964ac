// Services library anchor: keeps the library non-empty while its layers grow.
namespace services {
int library_anchor() { return 0; }
}  // namespace services
