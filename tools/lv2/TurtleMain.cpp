// Writes the Turtle files of the LV2 bundle (manifest.ttl, dsp.ttl, ui.ttl) from the parameter
// schema, at build time. Nothing is read from the environment or the user's folders: the same
// sources give the same files on any machine.
// Usage: larkspur-lv2-ttl path/to/Larkspur.lv2 LIBRARY_FILE_NAME
#include "formats/lv2/Lv2Turtle.h"

#include <iostream>

namespace
{
/** Beside the target, then renamed over it: a bundle never holds half a file. */
bool writeAtomically (const juce::File& target, const juce::String& text)
{
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen() || !out.writeText (text, false, false, "\n"))
        {
            std::cerr << "larkspur-lv2-ttl: cannot write " << temporary.getFile().getFullPathName()
                      << ": " << out.getStatus().getErrorMessage() << std::endl;
            return false;
        }
        out.flush();
        if (out.getStatus().failed())
        {
            std::cerr << "larkspur-lv2-ttl: cannot write " << temporary.getFile().getFullPathName()
                      << ": " << out.getStatus().getErrorMessage() << std::endl;
            return false;
        }
    }
    if (!temporary.overwriteTargetFileWithTemporary())
    {
        std::cerr << "larkspur-lv2-ttl: cannot replace " << target.getFullPathName() << std::endl;
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: larkspur-lv2-ttl path/to/Larkspur.lv2 LIBRARY_FILE_NAME" << std::endl;
        return 2;
    }
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (!bundle.isDirectory())
    {
        std::cerr << "larkspur-lv2-ttl: " << bundle.getFullPathName() << " is not a folder"
                  << std::endl;
        return 1;
    }

    const Lv2Turtle::BundleFacts facts{LARKSPUR_LV2_URI,        LARKSPUR_PRODUCT_NAME,
                                       LARKSPUR_DESCRIPTION,    LARKSPUR_COMPANY_NAME,
                                       LARKSPUR_VERSION_STRING, juce::String (argv[2])};

    const bool written =
        writeAtomically (bundle.getChildFile ("manifest.ttl"), Lv2Turtle::manifest (facts)) &&
        writeAtomically (bundle.getChildFile ("dsp.ttl"), Lv2Turtle::dsp (facts)) &&
        writeAtomically (bundle.getChildFile ("ui.ttl"), Lv2Turtle::ui (facts));
    return written ? 0 : 1;
}
