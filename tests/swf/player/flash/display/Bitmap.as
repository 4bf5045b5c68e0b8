package flash.display {
public class Bitmap extends DisplayObject {
  public function Bitmap(bitmapData:BitmapData = null, pixelSnapping:String = "auto", smoothing:Boolean = false) {}
  public function get bitmapData():BitmapData { return null; }
  public function set bitmapData(value:BitmapData):void {}
}
}
