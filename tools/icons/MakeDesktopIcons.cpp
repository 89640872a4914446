// Writes the Standalone app's desktop icons, at the sizes desktops ask for, from the
// product's 256-pixel icon (the core art):
//
//   morvantis-desktop-icons SOURCE.png OUTPUT_FOLDER
//
// gives OUTPUT_FOLDER/hicolor/NxN/apps/morvantis-synth.png. Each size is halved down by
// averaging 2 x 2 blocks (no aliasing from skipping pixels) and only the last step is a
// resampling, so small icons stay smooth.

#include <juce_graphics/juce_graphics.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr int iconSizes[] { 16, 22, 24, 32, 48, 64, 128, 256 };

/** Half the size, each pixel the mean of a 2 x 2 block (premultiplied, so edges keep their colour). */
juce::Image halved (const juce::Image& source)
{
    juce::Image result (juce::Image::ARGB, source.getWidth() / 2, source.getHeight() / 2, true);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x)
        {
            int sums[4] = {};
            for (const auto& [dx, dy] : { std::pair { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } })
            {
                const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (in.getPixelPointer (2 * x + dx, 2 * y + dy));
                sums[0] += pixel->getAlpha();
                sums[1] += pixel->getRed();
                sums[2] += pixel->getGreen();
                sums[3] += pixel->getBlue();
            }
            auto* target = reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y));
            target->setARGB ((juce::uint8) ((sums[0] + 2) / 4), (juce::uint8) ((sums[1] + 2) / 4),
                             (juce::uint8) ((sums[2] + 2) / 4), (juce::uint8) ((sums[3] + 2) / 4));
        }
    return result;
}

juce::Image iconOfSize (juce::Image image, int size)
{
    while (image.getWidth() / 2 >= size)
        image = halved (image);
    return image.getWidth() == size ? image : image.rescaled (size, size, juce::Graphics::highResamplingQuality);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: morvantis-desktop-icons SOURCE.png OUTPUT_FOLDER\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto source = juce::ImageFileFormat::loadFrom (cwd.getChildFile (argv[1])).convertedToFormat (juce::Image::ARGB);
    if (! source.isValid() || source.getWidth() != source.getHeight() || source.getWidth() < iconSizes[std::size (iconSizes) - 1])
    {
        std::cerr << "morvantis-desktop-icons: " << argv[1] << " is not a square PNG of at least 256 pixels\n";
        return 2;
    }

    for (const auto size : iconSizes)
    {
        const auto file = cwd.getChildFile (argv[2]).getChildFile ("hicolor/" + juce::String (size) + "x" + juce::String (size)
                                                                   + "/apps/morvantis-synth.png");
        juce::MemoryOutputStream png;
        if (! file.getParentDirectory().createDirectory() || ! juce::PNGImageFormat().writeImageToStream (iconOfSize (source, size), png)
            || ! file.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::cerr << "morvantis-desktop-icons: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
