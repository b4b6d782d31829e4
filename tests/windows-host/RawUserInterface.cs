// The console geometry the formatter sees: a fixed window 120 columns wide, so tables
// and lists wrap the same on every machine.
using System;
using System.Management.Automation.Host;

internal sealed class RawUserInterface : PSHostRawUserInterface {
  private static readonly Size kSize = new Size(120, 50);

  public override ConsoleColor ForegroundColor { get; set; } = ConsoleColor.Gray;
  public override ConsoleColor BackgroundColor { get; set; } = ConsoleColor.Black;
  public override Coordinates CursorPosition { get; set; }
  public override Coordinates WindowPosition { get; set; }
  public override int CursorSize { get; set; } = 25;
  public override Size BufferSize { get => kSize; set { } }
  public override Size WindowSize { get => kSize; set { } }
  public override Size MaxWindowSize => kSize;
  public override Size MaxPhysicalWindowSize => kSize;
  public override bool KeyAvailable => false;
  public override string WindowTitle { get; set; } = "pwsh";

  public override KeyInfo ReadKey(ReadKeyOptions p_options) => throw new NotSupportedException("the test host reads no keys");
  public override void FlushInputBuffer() { }
  public override BufferCell[,] GetBufferContents(Rectangle p_rectangle) => throw new NotSupportedException("the test host keeps no buffer");
  public override void SetBufferContents(Coordinates p_origin, BufferCell[,] p_contents) { }
  public override void SetBufferContents(Rectangle p_rectangle, BufferCell p_fill) { }
  public override void ScrollBufferContents(Rectangle p_source, Coordinates p_destination, Rectangle p_clip, BufferCell p_fill) { }
}
