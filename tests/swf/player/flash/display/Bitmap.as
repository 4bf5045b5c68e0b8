package flash.display {
// Declared for the compiler only, with no more than the test's game uses;
// the player supplies the real class at run time.
public class Bitmap extends DisplayObject {
  public function Bitmap(bitmapData:BitmapData = null, pixelSnapping:String = "auto", smoothing:Boolean = false) {}
  public function get bitmapData():BitmapData { return null; }
  public function set bitmapData(value:BitmapData):void {}
}
}
