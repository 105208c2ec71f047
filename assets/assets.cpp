// The pictures live in this library's Qt resources (":/pictures/...",
// ":/avatars/...", ":/cursors/..."); nothing else is needed here.
namespace pm {
int assetsLinked()
{
    return 1;
}
} // namespace pm
