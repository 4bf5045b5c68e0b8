package {
import flash.display.Bitmap;
import flash.utils.ByteArray;

// The game's graphics loader for the test: takes each asset out of its class
// and traces what the game got.
public class gfxLoad {
  public function addPic(name:String, c:Class):void {
    var got:Object = take(c);
    var picture:Bitmap = got as Bitmap;
    if (picture == null || picture.bitmapData == null) {
      trace("picture " + name + " is not a bitmap" + (got is Error ? ": " + got : ""));
    } else {
      trace("picture " + name + " " + picture.bitmapData.width + "x" + picture.bitmapData.height);
    }
  }
  public function addSprite(c:Class):void { bytes("sprite", c); }
  public function addAnim(c:Class):void { bytes("animation", c); }
  public function addCreature(c:Class):void { bytes("creature", c); }

  private function bytes(kind:String, c:Class):void {
    var got:Object = take(c);
    var data:ByteArray = got as ByteArray;
    if (data == null) {
      trace(kind + " is not bytes" + (got is Error ? ": " + got : ""));
      return;
    }
    // All of the bytes, so that the test compares them with the file.
    var hex:String = "";
    data.position = 0;
    while (data.position < data.length) {
      var b:uint = data.readUnsignedByte();
      hex += (b < 16 ? "0" : "") + b.toString(16);
    }
    trace(kind + " " + data.length + " " + hex);
  }

  // An error becomes a trace line, so that one broken class does not end the
  // run before the classes after it.
  private static function take(c:Class):Object {
    try {
      return new c();
    } catch (e:Error) {
      return e;
    }
    return null;
  }
}
}
