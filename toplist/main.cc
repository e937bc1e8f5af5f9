// zirmal and zirbek: the top uploaders' and the top downloaders' bulletin of
// a PC Express v1.0+ BBS. The build picks the variant; nothing else differs.
#include "program/run_steps.h"
#include "toplist/run.h"
#include "toplist/variant.h"

#if defined(TOPLIST_UPLOADS)
constexpr const toplist::TopListVariant& BuiltVariant = toplist::UploadsVariant;
#elif defined(TOPLIST_DOWNLOADS)
constexpr const toplist::TopListVariant& BuiltVariant = toplist::DownloadsVariant;
#else
#error "build with TOPLIST_UPLOADS or TOPLIST_DOWNLOADS defined"
#endif

int main(int argc, char** argv) {
    toplist::runTopList(BuiltVariant, program::startBulletinProgram(BuiltVariant.help.name, argc, argv));
}
