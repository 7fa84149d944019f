/*
 * Edits the properties of the canvas's selected line through a row of sliders. refresh copies the
 * selected line's props into the controls and holds off the change handler meanwhile. Each change
 * copies the whole geometry, alters one field and hands it back through setGeometry. Successive
 * changes to the same line and field within one drag fold into one undo step, tracked by stepOpen,
 * stepLine, stepField and the canvas's undo generation. A timer fades the flash value that paint
 * draws as a highlighted border.
 */
#include "LinePropertiesPanel.h"

#include "CanvasMath.h"
#include "../ui/LabelStyle.h"
#include "../ui/ValueText.h"
#include "../ui/VellarinLookAndFeel.h"

namespace Vellarin
{

namespace
{
const juce::String kHeaderIdle = "LINE PROPERTIES  -  select a line to edit";
const juce::String kHeaderLine = "LINE PROPERTIES  -  Line ";
constexpr int kLabelWidth = 44;
constexpr int kColumnGap = 12;
constexpr int kChannelWidth = 170, kChannelLabelWidth = 28;

// Whole-number steps show no decimals and finer steps show two. The slider's range is also given
// to the value formatter.
void setUpSlider (juce::Slider& s, double low, double high, double step, const juce::String& tooltip,
                  ValueText::Unit unit = ValueText::Unit::plain)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 16);
    s.setRange (low, high, step);
    s.setTooltip (tooltip);
    // A clicked slider keeps the focus, so the arrow keys then step it one interval at a time.
    s.setWantsKeyboardFocus (true);
    ValueText::Format format;
    format.unit = unit;
    format.min = low;
    format.max = high;
    format.decimals = step >= 1.0 ? 0 : 2;
    ValueText::attach (s, format);
}
} // namespace

LinePropertiesPanel::LinePropertiesPanel (CanvasComponent& canvasToEdit) : canvas (canvasToEdit)
{
    headerLabel.setText (kHeaderIdle, juce::dontSendNotification);
    headerLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    headerLabel.setColour (juce::Label::textColourId, VellarinLookAndFeel::kText);

    styleLabel (pitchLabel, "Pitch");
    styleLabel (velLabel, "Vel");
    styleLabel (probLabel, "Prob");
    styleLabel (chLabel, "Ch");
    styleLabel (panLabel, "Pan");
    styleLabel (altPanLabel, "AltPan");

    setUpSlider (pitchSlider, -24.0, 24.0, 1.0,
                 "Semitones added to the input note when a ball hits this line. -12 = octave down, +7 = perfect 5th up.",
                 ValueText::Unit::semitones);
    pitchSlider.getProperties().set (VellarinLookAndFeel::kStepTicksProperty, 12);
    setUpSlider (velSlider, 0.0, 2.0, 0.01,
                 "Velocity multiplier for notes triggered by this line. 1.00 = same as input, 0.50 = half-velocity echo.");
    setUpSlider (probSlider, 0.0, 1.0, 0.01,
                 "Probability that a collision actually fires a note. 1.00 = always, 0.50 = 50/50, 0.00 = never. "
                 "Generative sparsity.");
    setUpSlider (chSlider, 1.0, 16.0, 1.0,
                 "MIDI channel for notes from this line. Use channel 10 for drum routing, or split lines across "
                 "channels for multi-instrument splits.");
    setUpSlider (panSlider, -1.0, 1.0, 0.01,
                 "Per-line stereo pan, -1 = L, 0 = centre, +1 = R. Stacks with the dropper's X position so individual "
                 "taps from a single ball can spread across the stereo field.");

    // A new drag is a new gesture, even on the control the last one moved.
    for (auto* s : { &pitchSlider, &velSlider, &probSlider, &chSlider, &panSlider })
    {
        // Starting or ending a drag closes the open step, so the next change pushes a fresh undo
        // step.
        s->onDragStart = [this] { stepOpen = false; };
        s->onDragEnd = [this] { stepOpen = false; };
    }

    // Each control reports its own field, so the undo grouping can tell edits to different fields
    // apart.
    pitchSlider.onValueChange = [this] { controlChanged (Field::pitch); };
    velSlider.onValueChange = [this] { controlChanged (Field::velocity); };
    probSlider.onValueChange = [this] { controlChanged (Field::probability); };
    chSlider.onValueChange = [this] { controlChanged (Field::channel); };
    panSlider.onValueChange = [this] { controlChanged (Field::pan); };
    altPanToggle.onClick = [this] { controlChanged (Field::altPan); };

    // Every control is added here, and the alternate pan pair is then hidden.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &headerLabel, &pitchLabel, &pitchSlider, &velLabel, &velSlider, &probLabel, &probSlider, &chLabel,
             &chSlider, &panLabel, &panSlider, &altPanLabel, &altPanToggle })
        addAndMakeVisible (c);

    // Each line's notes go out on its MIDI channel, so the channel is shown beside pan; the
    // alternate pan is not.
    altPanLabel.setVisible (false);
    altPanToggle.setVisible (false);

    // The panel starts disabled. refresh enables it only when a live line is selected.
    setEnabledForSelection (false);
    refresh();
}

// The timer is stopped first, so no fade tick reaches a destroyed panel.
LinePropertiesPanel::~LinePropertiesPanel() { stopTimer(); }

void LinePropertiesPanel::setEnabledForSelection (bool enabled)
{
    // A disabled control drops the keyboard focus into a strip that does not take it, and the
    // keys (undo and redo among them) would reach nothing until a click: the canvas takes them.
    if (! enabled && hasKeyboardFocus (true) && canvas.isShowing())
        canvas.grabKeyboardFocus();
    // The labels are enabled and disabled with their controls, so they grey out together.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &pitchSlider, &velSlider, &probSlider, &chSlider, &panSlider, &altPanToggle, &pitchLabel, &velLabel,
             &probLabel, &chLabel, &panLabel, &altPanLabel })
        c->setEnabled (enabled);
}

void LinePropertiesPanel::refresh()
{
    // While updating is set, controlChanged returns at once, so setting the controls here never
    // edits the geometry.
    updating = true;
    const int k = canvas.getSelectedLine();
    const auto& geometry = canvas.getGeometry();
    const bool selected = CanvasMath::isLiveLine (geometry, k);
    // With no live line selected, the controls show a fixed set of neutral defaults.
    const LineProps props = selected ? geometry.props[(size_t) k] : LineProps { 0.0f, 1.0f, 1.0f, 1, 0.0f, false };

    pitchSlider.setValue (props.pitchOffset, juce::dontSendNotification);
    velSlider.setValue (props.velocityScale, juce::dontSendNotification);
    probSlider.setValue (props.probability, juce::dontSendNotification);
    chSlider.setValue (props.channel, juce::dontSendNotification);
    panSlider.setValue (props.pan, juce::dontSendNotification);
    altPanToggle.setToggleState (props.altPan, juce::dontSendNotification);
    headerLabel.setText (selected ? kHeaderLine + juce::String (k + 1) : kHeaderIdle, juce::dontSendNotification);
    setEnabledForSelection (selected);
    updating = false;
    // A refresh ends any open gesture, so the next edit starts a new undo step.
    stepOpen = false;
}

void LinePropertiesPanel::takeUndoStep (int line, Field field)
{
    // A change joins the open step only when the line and field match and no other undo step has
    // been taken since. Dragging velocity from 1.00 to 0.50 pushes one step, at its first change.
    if (stepOpen && stepLine == line && stepField == field && stepGeneration == canvas.getUndoGeneration())
        return;
    // pushUndo runs before setGeometry, while the canvas still holds the geometry from before the
    // edit.
    canvas.pushUndo();
    stepOpen = true;
    stepLine = line;
    stepField = field;
    // The generation is read after the push, so the next check matches only if nothing else has
    // pushed since.
    stepGeneration = canvas.getUndoGeneration();
}

void LinePropertiesPanel::controlChanged (Field field)
{
    if (updating)
        return;
    // The selection may have been removed since the control was last refreshed, so it is checked
    // again.
    const int k = canvas.getSelectedLine();
    if (! CanvasMath::isLiveLine (canvas.getGeometry(), k))
        return;

    // The geometry is edited as a copy and handed back whole.
    auto edited = canvas.getGeometry();
    auto& props = edited.props[(size_t) k];
    const auto before = props;
    switch (field)
    {
        case Field::pitch: props.pitchOffset = (float) pitchSlider.getValue(); break;
        case Field::velocity: props.velocityScale = (float) velSlider.getValue(); break;
        case Field::probability: props.probability = (float) probSlider.getValue(); break;
        // The channel slider steps by 1, so the cast receives a whole number.
        case Field::channel: props.channel = (int32_t) chSlider.getValue(); break;
        case Field::pan: props.pan = (float) panSlider.getValue(); break;
        case Field::altPan: props.altPan = altPanToggle.getToggleState(); break;
    }
    // A refresh or a value the step rounds back to moves nothing: no undo step for it.
    if (before.pitchOffset == props.pitchOffset && before.velocityScale == props.velocityScale
        && before.probability == props.probability && before.channel == props.channel && before.pan == props.pan
        && before.altPan == props.altPan)
        return;

    takeUndoStep (k, field);
    // A toggle's click is a whole gesture.
    if (field == Field::altPan)
        stepOpen = false;
    canvas.setGeometry (edited);
}

void LinePropertiesPanel::paint (juce::Graphics& g)
{
    const auto base = VellarinLookAndFeel::kPanel;
    // Lifts each channel slightly towards white: 30 gives 255 - 225 / 1.04, about 38.6, stored as
    // 38.
    const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0 - (255.0 - c) / 1.04); };
    g.fillAll (juce::Colour (lift (base.getRed()), lift (base.getGreen()), lift (base.getBlue())));
    g.setColour (VellarinLookAndFeel::kBorder);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
    // The border is drawn only while the fading flash is still visible.
    if (flash > 0.001f)
    {
        g.setColour (juce::Colour (0xFFFFD926).withAlpha (0.85f * flash));
        g.drawRoundedRectangle (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f, 4.0f, 2.5f);
    }
}

void LinePropertiesPanel::resized()
{
    const int areaX = 6, areaY = 4;
    // The area leaves 6 px at each side and 4 px at top and bottom, and never goes below zero.
    const int areaWidth = juce::jmax (getWidth() - 12, 0), areaHeight = juce::jmax (getHeight() - 8, 0);
    const int headerHeight = juce::jmin (16, areaHeight);
    // The MIDI channel, 1..16, needs little room: it shares the header's row, at its right end.
    const int channelWidth = juce::jmin (areaWidth / 4, kChannelWidth);
    const int channelX = areaX + areaWidth - channelWidth;
    headerLabel.setBounds (areaX, areaY, areaWidth - channelWidth, headerHeight);
    chLabel.setBounds (channelX, areaY, juce::jmin (kChannelLabelWidth, channelWidth), headerHeight);
    chSlider.setBounds (channelX + chLabel.getWidth(), areaY, channelWidth - chLabel.getWidth(), headerHeight);

    const int rowY = areaY + headerHeight, rowHeight = areaHeight - headerHeight;
    // Pitch spans four octaves in whole semitones, so it gets two of the five shares; the other
    // three fields share the rest. Everything grows with the window's width.
    const std::pair<juce::Label*, juce::Slider*> fields[] = { { &pitchLabel, &pitchSlider },
                                                               { &velLabel, &velSlider },
                                                               { &probLabel, &probSlider },
                                                               { &panLabel, &panSlider } };
    const int shares[] = { 2, 1, 1, 1 };
    // An 800-px area gives a share of 160: pitch 320, velocity 160, probability 160, and pan takes
    // what remains.
    const int share = areaWidth / 5;
    int x = areaX;
    for (size_t i = 0; i < std::size (fields); ++i)
    {
        const auto& [label, slider] = fields[i];
        // The last field takes the remainder, so the pixels lost to integer division still go to a
        // field.
        const int width = i + 1 == std::size (fields) ? areaX + areaWidth - x
                                                      : juce::jmin (share * shares[i], areaX + areaWidth - x);
        const int labelWidth = juce::jmin (kLabelWidth, width);
        label->setBounds (x, rowY, labelWidth, rowHeight);
        // The gap is taken from the slider's width, which is clamped at zero when the field is
        // narrow.
        slider->setBounds (x + labelWidth, rowY, juce::jmax (0, width - labelWidth - kColumnGap), rowHeight);
        x += width;
    }
}

void LinePropertiesPanel::timerCallback()
{
    // Each tick keeps 85 % of the flash. From 1 it falls below 0.01 after 29 ticks, at which point
    // it is zeroed and the timer stops.
    flash *= 0.85f;
    if (flash < 0.01f)
    {
        flash = 0.0f;
        stopTimer();
    }
    repaint();
}

} // namespace Vellarin
